// The progress bar (progress.h); measured again when the terminal changes its size.
#include "host/runner/convert/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/runner/system/signals.h"
#include "host/runner/system/text.h"

namespace {

// The terminal's width in columns, or `assumed` when it does not say.
int TerminalColumns(int fd, int assumed) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return assumed;
}

}  // namespace

// The line is never as wide as the terminal: the cursor stays in its last column, so a
// full-width line would wrap.
Progress::Progress(int64_t total, int rate, bool shown)
    : total_(total),
      rate_(rate),
      shown_(shown && total != 0 && (total > 0 || rate > 0)),
      begin_(std::chrono::steady_clock::now()) {
  if (shown_) columns_ = TerminalColumns(STDERR_FILENO, kAssumedColumns);
}

void Progress::Update(int64_t done) {
  if (!shown_) return;
  if (total_ < 0 && done < rate_ * kShownSeconds) return;
  if (TerminalResized()) {
    // Measured again, and drawn at once at the new width.
    columns_ = TerminalColumns(STDERR_FILENO, kAssumedColumns);
    lastStep_ = -1;
  }
  if (total_ > 0) done = std::min(done, total_);
  const int64_t step = total_ > 0 ? done * 100 / total_ : done / rate_;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count();
  if (step == lastStep_ && elapsed < lastDrawn_ + 1.0) return;
  lastStep_ = step;
  lastDrawn_ = elapsed;
  if (total_ < 0) {
    // The longest form that fits: the input's time and frames and the elapsed time; the two
    // times; the input's time.
    const std::string input = ClockText(static_cast<double>(done) / rate_) + " of input";
    const std::string forms[] = {input + ", " + std::to_string(done) + " frames, " + ClockText(elapsed) + " elapsed",
                                 input + ", " + ClockText(elapsed) + " elapsed", input};
    Draw(forms, 3);
    return;
  }
  const int percent = static_cast<int>(step);
  const std::string left = done > 0 ? ClockText(elapsed * static_cast<double>(total_ - done) / done) : "-:--";
  const int width = columns_ - 1;
  // The longest form that fits: bar and both times; both times; the time left; the percentage.
  const std::string forms[] = {std::to_string(percent) + "% " + ClockText(elapsed) + " elapsed, " + left + " left",
                               std::to_string(percent) + "% " + left + " left", std::to_string(percent) + "%"};
  const int bar = std::min(50, width - static_cast<int>(forms[0].size()) - 3);
  if (bar >= 10) {
    const int filled = percent * bar / 100;
    const std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                             std::string(static_cast<size_t>(bar - filled), '.') + "] " + forms[0];
    Draw(&line, 1);
  } else {
    Draw(forms, 3);
  }
}

void Progress::Draw(const std::string* forms, size_t count) {
  const int width = columns_ - 1;
  std::string line;
  for (size_t i = 0; i < count && line.empty(); ++i) {
    if (static_cast<int>(forms[i].size()) <= width) line = forms[i];
  }
  if (line.empty()) line = forms[count - 1].substr(0, static_cast<size_t>(std::max(width, 0)));
  // Blanks over whatever a longer previous line left, never past the terminal's width.
  const size_t shown = line.size();
  const size_t room = static_cast<size_t>(std::max(width, 0));
  if (shown < drawn_ && shown < room) line += std::string(std::min(drawn_, room) - shown, ' ');
  drawn_ = shown;
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
}

void Progress::Finish() {
  if (shown_ && lastStep_ >= 0) std::fputs("\n", stderr);
}
