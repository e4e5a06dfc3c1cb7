// tarvex-design: prints the taps that DesignLowpass gives, one per line in a form that reads back
// to the same double; --help prints its text, --version the product version. Usage errors and refused designs
// exit with status 2.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dsp/dsp.h"
#include "tarvex_version.h"

namespace {

// A macro rather than a constant, so that string literal concatenation can put the same synopsis
// at the head of both kUsage and kHelp.
#define TARVEX_DESIGN_USAGE                                                 \
  "usage: tarvex-design --taps N --cutoff FC --window KIND [--normalise]\n" \
  "       tarvex-design --help | --version\n"

const char kUsage[] =
    TARVEX_DESIGN_USAGE "  KIND: 0 or bartlett, 1 or blackman, 2 or hamming, 3 or hann, none or any other number\n";

// --help, and the text its manual page is made from.
const char kHelp[] = TARVEX_DESIGN_USAGE
    "Prints the taps of a windowed-sinc lowpass FIR design, one per line, each written so that it\n"
    "reads back to the same double. The Tarvex effect designs its filter this way each time\n"
    "processing starts: Hamming window, not normalised, cutoff 0.5 / up factor (0.24999999 for 2).\n"
    "  --taps N         the number of taps, 5 or more\n"
    "  --cutoff FC      the cutoff as a fraction of the sample rate, above 0 and below 0.5\n"
    "  --window KIND    0 or bartlett, 1 or blackman, 2 or hamming, 3 or hann; none or any other\n"
    "                   number: no window\n"
    "  --normalise      scale the taps to unit gain at zero frequency\n"
    "  --help           show this text\n"
    "  --version, -V    print the version\n"
    "Exit status: 0 done; 2 for a usage error (the usage on stderr) or a design that is refused\n"
    "(its status, such as DSP_BAD_SIZE, on stderr).\n";

// Returns the exit status, so that main can print the usage and leave in one statement.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The whole argument must be a decimal int32.
bool ParseInt(const char* text, int32_t* value) {
  // With an empty string strtoll leaves end on the terminator, so the test of *end below would
  // pass and yield 0.
  if (*text == '\0') return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  // 12x stops at the x and is refused; 3000000000 fits a long long but not an int32, so the range
  // test refuses it. On refusal *value is left as it was.
  if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  *value = static_cast<int32_t>(parsed);
  return true;
}

// The whole argument must be a finite number.
bool ParseDouble(const char* text, double* value) {
  if (*text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(text, &end);
  // strtod also accepts nan and inf. NaN differs from itself, and infinity minus infinity is NaN,
  // which compares unequal to 0.0, so both are refused.
  if (errno == ERANGE || *end != '\0' || !(parsed == parsed) || parsed - parsed != 0.0) return false;
  *value = parsed;
  return true;
}

// Names are matched first, case included, and their table index becomes the kind. Other text must
// be an int32, which is passed on without a range check: 7 is accepted here.
bool ParseWindow(const char* text, int32_t* kind) {
  for (int32_t i = 0; i < DSP_WINDOW_COUNT; ++i) {
    if (std::strcmp(text, kDspWindowNames[i]) == 0) {
      *kind = i;
      return true;
    }
  }
  // -1 lies outside the table's indices, so it cannot be mistaken for a named window.
  if (std::strcmp(text, "none") == 0) {
    *kind = -1;
    return true;
  }
  return ParseInt(text, kind);
}

}  // namespace

int main(int argc, char** argv) {
  // Separate flags are needed because the initial values cannot show absence: window kind 0 is
  // itself a valid choice.
  bool haveTaps = false, haveCutoff = false, haveWindow = false;
  int32_t tapCount = 0, windowKind = 0, normalise = DSP_NOT_NORMALISED;
  double cutoff = 0.0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Arguments act in order, so a usage error before this one ends the run first.
    if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0) {
      std::printf("tarvex-design %s\n", TARVEX_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (std::strcmp(arg, "--help") == 0) {
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (std::strcmp(arg, "--normalise") == 0) {
      normalise = DSP_NORMALISED;
      continue;
    }
    const bool isTaps = std::strcmp(arg, "--taps") == 0;
    const bool isCutoff = std::strcmp(arg, "--cutoff") == 0;
    const bool isWindow = std::strcmp(arg, "--window") == 0;
    if (!(isTaps || isCutoff || isWindow) || i + 1 >= argc) return Usage();
    // The next argument is taken whatever it looks like: --taps --help hands --help to ParseInt,
    // which refuses it. A repeated option replaces the earlier value.
    const char* value = argv[++i];
    bool ok;
    if (isTaps) {
      ok = haveTaps = ParseInt(value, &tapCount);
    } else if (isCutoff) {
      ok = haveCutoff = ParseDouble(value, &cutoff);
    } else {
      ok = haveWindow = ParseWindow(value, &windowKind);
    }
    if (!ok) return Usage();
  }
  if (!haveTaps || !haveCutoff || !haveWindow) return Usage();

  // Below the design's minimum the status comes from the design itself; no allocation is needed.
  double* taps = AllocValues(tapCount > 0 ? tapCount : 1);
  if (taps == nullptr) {
    std::fprintf(stderr, "%s\n", DspStatusName(DSP_NO_MEMORY));
    return 2;
  }
  const DspStatus status = DesignLowpass(cutoff, taps, tapCount, windowKind, normalise);
  if (status != DSP_OK) {
    std::fprintf(stderr, "%s\n", DspStatusName(status));
    AlignedFree(taps);
    return 2;
  }
  // Seventeen significant digits identify a double exactly: 0.1 prints as 0.10000000000000001.
  for (int32_t i = 0; i < tapCount; ++i) std::printf("%.17g\n", taps[i]);
  AlignedFree(taps);
  return std::fflush(stdout) == 0 ? 0 : 2;
}
