// The progress bar (progress.h); measured again when the terminal changes its size.
#include "host/runner/convert/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/runner/system/exit_paths.h"
#include "host/runner/system/text.h"

namespace {

// "0:42" or "1:02:03".
std::string Clock(double seconds) { return ClockText(static_cast<long long>(seconds < 0 ? 0 : seconds)); }

// The terminal's width in columns (80 when it does not say).
int TerminalColumns(int fd) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

// The line is never as wide as the terminal: the cursor stays in its last column, so a
// full-width line would wrap.
Progress::Progress(int64_t total, bool shown)
    : total_(total), shown_(shown && total > 0), begin_(std::chrono::steady_clock::now()) {
  if (shown_) columns_ = TerminalColumns(STDERR_FILENO);
}

void Progress::Update(int64_t done) {
  if (!shown_) return;
  if (TerminalResized()) {
    // Measured again, and drawn at once at the new width.
    columns_ = TerminalColumns(STDERR_FILENO);
    lastPercent_ = -1;
  }
  done = std::min(done, total_);
  const int percent = static_cast<int>(done * 100 / total_);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count();
  if (percent == lastPercent_ && elapsed < lastDrawn_ + 1.0) return;
  lastPercent_ = percent;
  lastDrawn_ = elapsed;
  const std::string left = done > 0 ? Clock(elapsed * static_cast<double>(total_ - done) / done) : "-:--";
  const int width = columns_ - 1;
  // The longest form that fits: bar and both times; both times; the time left; the percentage.
  const std::string forms[] = {std::to_string(percent) + "% " + Clock(elapsed) + " elapsed, " + left + " left",
                               std::to_string(percent) + "% " + left + " left", std::to_string(percent) + "%"};
  std::string line;
  const int bar = std::min(50, width - static_cast<int>(forms[0].size()) - 3);
  if (bar >= 10) {
    const int filled = percent * bar / 100;
    line = "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(bar - filled), '.') +
           "] " + forms[0];
  } else {
    for (const std::string& form : forms) {
      if (line.empty() && static_cast<int>(form.size()) <= width) line = form;
    }
    if (line.empty()) line = forms[2].substr(0, static_cast<size_t>(std::max(width, 0)));
  }
  // Blanks over whatever a longer previous line left, never past the terminal's width.
  const size_t shown = line.size();
  const size_t room = static_cast<size_t>(std::max(width, 0));
  if (shown < drawn_ && shown < room) line += std::string(std::min(drawn_, room) - shown, ' ');
  drawn_ = shown;
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
}

void Progress::Finish() {
  if (shown_ && lastPercent_ >= 0) std::fputs("\n", stderr);
}
