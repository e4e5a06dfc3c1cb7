// The runner's command line (options.h), through getopt_long.
#include "host/runner/options.h"

#include "host/runner/sound/output_format.h"
#include "host/runner/sound/stream_io.h"
#include "host/runner/system/text.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The values of the options that have no short form.
enum LongOnly : int {
  kBlock = 256,
  kDither,
  kAlign,
  kNoAlign,
  kStrict,
  kPlugin,
  kLoadState,
  kSaveState,
  kReport,
  kDemo,
};

const option kLongOptions[] = {
    {"rate", required_argument, nullptr, 'r'},
    {"up", required_argument, nullptr, 'u'},
    {"quality", required_argument, nullptr, 'Q'},
    {"taps", required_argument, nullptr, 'T'},
    {"bits", required_argument, nullptr, 'b'},
    {"type", required_argument, nullptr, 't'},
    {"dither", no_argument, nullptr, kDither},
    {"no-align", no_argument, nullptr, kNoAlign},
    {"align", no_argument, nullptr, kAlign},
    {"strict", no_argument, nullptr, kStrict},
    {"block", required_argument, nullptr, kBlock},
    {"threads", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"plugin", required_argument, nullptr, kPlugin},
    {"load-state", required_argument, nullptr, kLoadState},
    {"save-state", required_argument, nullptr, kSaveState},
    {"report", required_argument, nullptr, kReport},
    {"demo", no_argument, nullptr, kDemo},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// ':' first: a missing value is told apart from an unknown option.
constexpr char kShortOptions[] = ":r:u:Q:T:b:t:j:qhV";

std::string Range(long long lo, long long hi) { return std::to_string(lo) + " to " + std::to_string(hi); }

std::string QualityWords() {
  std::string text;
  for (Quality q : {Quality::kLow, Quality::kMedium, Quality::kHigh, Quality::kMax}) {
    text += (text.empty() ? "" : "|") + std::string(QualityName(q));
  }
  return text;
}

// A whole decimal number, optionally signed; out-of-range values are reported by the caller.
bool ParseNumber(const std::string& text, long long& value) {
  if (text.empty() || !(text[0] == '-' || text[0] == '+' || (text[0] >= '0' && text[0] <= '9'))) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end != nullptr && *end == '\0';
}

bool ParseRanged(const std::string& option, const std::string& text, const char* what, long long lo, long long hi,
                 int32_t& out, std::string& error) {
  long long value = 0;
  if (!ParseNumber(text, value)) {
    error = option + ": '" + text + "' is not a whole number";
    return false;
  }
  if (value < lo || value > hi) {
    error = option + ": the " + what + " must be " + Range(lo, hi) + ", not " + text;
    return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

// A rate in Hz: "48000", or in kHz with a k: "48k", "44.1k" (a whole number of Hz).
bool ParseRate(const std::string& option, const std::string& text, int32_t& out, std::string& error) {
  std::string digits = text;
  const bool kilo = !digits.empty() && (digits.back() == 'k' || digits.back() == 'K');
  if (kilo) digits.pop_back();
  const size_t dot = digits.find('.');
  const std::string whole = digits.substr(0, dot), fraction = dot == std::string::npos ? "" : digits.substr(dot + 1);
  auto allDigits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
  const bool valid = !whole.empty() && whole.size() <= 10 && allDigits(whole) && allDigits(fraction) &&
                     (dot == std::string::npos || (kilo && !fraction.empty() && fraction.size() <= 3));
  if (!valid) {
    error = option + ": '" + text + "' is not a rate in Hz (such as 48000 or 44.1k)";
    return false;
  }
  long long hz = std::strtoll(whole.c_str(), nullptr, 10);
  if (kilo) hz = hz * 1000 + std::strtoll((fraction + std::string(3 - fraction.size(), '0')).c_str(), nullptr, 10);
  if (hz < 1 || hz > INT32_MAX) {
    error = option + ": the rate must be " + Range(1, INT32_MAX) + " Hz, not " + text;
    return false;
  }
  out = static_cast<int32_t>(hz);
  return true;
}

// The edit distance of two words (insertions, deletions, substitutions and swaps of neighbours).
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// "--quality" for a word close to it, "" when none is.
std::string NearestLongOption(const std::string& typed) {
  const std::string name = Lowercase(typed);
  std::string best;
  size_t bestDistance = std::max<size_t>(1, name.size() / 3) + 1;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    const size_t d = Distance(name, o->name);
    if (d < bestDistance) {
      bestDistance = d;
      best = std::string("--") + o->name;
    }
  }
  return best;
}

// The long name of an option's value ("rate" for 'r').
const char* LongName(int value) {
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (o->val == value) return o->name;
  }
  return nullptr;
}

// "-T (--taps)" for a short option that differs from the one typed only in case.
std::string NearestShortOption(char typed) {
  for (const char* p = kShortOptions; *p != '\0'; ++p) {
    if (*p == ':' || *p == typed) continue;
    if (Lowercase(std::string(1, *p)) == Lowercase(std::string(1, typed))) {
      const char* name = LongName(*p);
      return std::string("-") + *p + (name ? std::string(" (--") + name + ")" : "");
    }
  }
  return "";
}

std::string UnknownOption(const std::string& word, const std::string& suggestion) {
  return "unknown option '" + word + "'" +
         (suggestion.empty() ? " (see --help)" : "; did you mean " + suggestion + "?");
}

// The option as typed, without any "=value".
std::string TypedName(const char* word) {
  const std::string text = word;
  return text.compare(0, 2, "--") == 0 ? text.substr(0, text.find('=')) : text.substr(0, 2);
}

// A word such as "-rate": one dash before a long option's name, which getopt would read as -r
// with the value "ate".
bool IsLongNameWithOneDash(const std::string& word) {
  if (word.size() < 3 || word[0] != '-' || word[1] == '-') return false;
  const std::string name = word.substr(1, word.find('=') - 1);
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (name == o->name) return true;
  }
  return false;
}

}  // namespace

std::string UsageText() {
  const std::string usage =
      "usage: tarvex-run [options] IN OUT\n"
      "       tarvex-run [options] IN... DIR/\n"
      "       tarvex-run [options] --demo OUT\n"
      "       tarvex-run [-u L] [-T N | -Q Q] [--block B] [--plugin PATH] [--load-state FILE] --report DIR [IN]\n"
      "Raises a sound file's sample rate through the Tarvex plug-in, one effect object per channel,\n"
      "as its host drives it. OUT is written in the container its extension names (.wav, .w64,\n"
      ".rf64, .aiff/.aif, .caf, .flac, .ogg; IN's container when the extension is IN's or missing),\n"
      "in IN's encoding where the container holds it and otherwise the nearest one it holds (the\n"
      "summary says which), in the container's own byte order; --demo converts a built-in signal\n"
      "(48000 Hz stereo: tones and a sweep) into a 64-bit float WAV.\n"
      "IN or OUT '-' is standard input or output: a stream in any container libsndfile reads in,\n"
      "and out in " +
      StreamSink::ContainerNames(" or ") +
      " (--type names it); a stream is read to its end, whatever\n"
      "its header says of its length, and stdout carries the sound alone. IN... DIR/ converts\n"
      "each IN to DIR/<IN's name>, each file on its own: one that fails does not stop the others,\n"
      "and the exit status is 0 only if every file was converted.\n"
      "OUT lines up with IN and holds the filter's whole response: an input of F frames gives\n"
      "ceil(F x L / M) frames at the rate IN's rate x L / M.\n"
      "  -r, --rate HZ        the output rate (48000 or 48k): a whole multiple of IN's rate (up factor\n"
      "                       L = HZ / rate), or HZ / rate = L / M in lowest terms with L at most " +
      std::to_string(kMaxUpFactor) +
      "\n"
      "                       (44100 -> 48000 is 160 / 147): the effect runs at up factor L and every\n"
      "                       M-th output is kept; rates below IN's are refused\n"
      "  -u, --up L           up factor, " +
      Range(kMinUpFactor, kMaxUpFactor) + " (default " + std::to_string(kDefaultUpFactor) +
      "; instead of --rate)\n"
      "  -Q, --quality Q      " +
      QualityWords() + ": the filter taps for the up factor (default " + QualityName(kDefaultQuality) +
      ": flat\n"
      "                       within 0.1 dB to 0.9 of IN's Nyquist frequency, images as far down as\n"
      "                       the Hamming window takes them); low: " +
      std::to_string(PresetTaps(Quality::kLow, kMinUpFactor)) +
      " taps, max: " + std::to_string(PresetTaps(Quality::kMax, kMinUpFactor)) +
      "\n"
      "  -T, --taps N         filter taps exactly, " +
      Range(kMinTapCount, kMaxTapCount) +
      " (instead of --quality)\n"
      "  -b, --bits E         the output's sample encoding: " +
      BitsWords(SampleKind::kInteger, ", ") + " (integer), " + BitsWords(SampleKind::kFloat, " or ") +
      " (float);\n"
      "                       integer outputs are rounded to nearest and clipped\n"
      "  -t, --type EXT       OUT's container by its extension (" +
      ContainerWords() +
      "),\n"
      "                       for standard output, an OUT without an extension and every file of DIR\n"
      "  --dither             add TPDF dither (+-1 LSB, reproducible) before rounding; outputs of\n"
      "                       16 bits or fewer\n"
      "  --no-align           the host's raw stream instead: OUT lags IN by the filter's delay,\n"
      "                       (taps - 1) / 2 samples at IN's rate x L, and its end is cut short by\n"
      "                       as much (--align, the default, drops the delay and flushes the tail)\n"
      "  --strict             refuse an input that ends before its header says (by default the\n"
      "                       frames present are converted, with a warning)\n"
      "  --block B            host block length in frames, " +
      Range(1, kMaxBlockLength) + " (default " + std::to_string(kDefaultBlockLength) +
      ")\n"
      "  -j, --threads T      run the channels' effect objects on T threads, " +
      Range(1, kMaxThreads) +
      " (default:\n"
      "                       the number of processors; never more than the channels); the output\n"
      "                       is the same, bit for bit, for every T\n"
      "  -q, --quiet          no summary and no progress bar (warnings and errors are still shown)\n"
      "  --plugin PATH        the plug-in module (default: $TARVEX_PLUGIN, else libtarvex.so\n"
      "                       beside this program, else ../lib/tarvex/libtarvex.so from its folder)\n"
      "  --load-state FILE    restore the effect's saved state (" +
      std::to_string(kSavedStateBytes) +
      " bytes) before configuring;\n"
      "                       without --up/--rate, --taps/--quality the loaded values are used\n"
      "  --save-state FILE    write the effect's saved state after configuring\n"
      "  --demo               use the built-in test signal instead of IN\n"
      "  --report DIR [IN]    measure the effect at these settings instead of converting a file:\n"
      "                       the filter's magnitude response (from its impulse response), and the\n"
      "                       spectra, image rejection, clipping and throughput on IN (a long file:\n"
      "                       up to 60 s of it, in excerpts spread over it; the page says which) or\n"
      "                       on the demo signal; writes DIR/report.html (a page with the figures\n"
      "                       and pictures), report.txt, report.json and the pictures as SVG files\n"
      "                       (DIR is made if missing)\n"
      "  -h, --help           show this text\n"
      "  -V, --version        print the version\n"
      "The summary, the warnings and the progress bar go to stderr; stdout carries only --help,\n"
      "--version, the report's table and OUT '-'.\n"
      "Exit status: 0 done; 1 a usage error (an unknown option, a value out of range, a rate that\n"
      "cannot be reached); 2 a failure while running (an unreadable or damaged input, the module,\n"
      "a write). Either way nothing is left at OUT or written into DIR.\n";
  return usage;
}

bool ParseOptions(int argc, char** argv, RunSettings& options, std::string& error) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (IsLongNameWithOneDash(argv[i])) {
      const std::string word = argv[i];
      error = UnknownOption(word.substr(0, word.find('=')), "-" + word.substr(0, word.find('=')));
      return false;
    }
  }
  opterr = 0;
  optind = 0;  // a full reset of getopt's own state
  int c;
  int index = -1;
  while ((index = -1, c = getopt_long(argc, argv, kShortOptions, kLongOptions, &index)) != -1) {
    const std::string value = optarg != nullptr ? optarg : "";
    const char* longName = LongName(c);
    const std::string name = c == '?' || c == ':' ? "" : (longName ? std::string("--") + longName : "");
    switch (c) {
      case 'r':
        if (!ParseRate(name, value, options.rate, error)) return false;
        break;
      case 'u':
        if (!ParseRanged(name, value, "up factor", kMinUpFactor, kMaxUpFactor, options.upFactor, error)) return false;
        options.upGiven = true;
        break;
      case 'T':
        if (!ParseRanged(name, value, "tap count", kMinTapCount, kMaxTapCount, options.tapCount, error)) return false;
        options.tapsGiven = true;
        break;
      case 'Q':
        if (!ParseQuality(value, options.quality)) {
          error = name + ": '" + value + "' is not one of " + QualityWords();
          return false;
        }
        options.qualityGiven = true;
        break;
      case kBlock:
        if (!ParseRanged(name, value, "block length", 1, kMaxBlockLength, options.blockLength, error)) return false;
        break;
      case 'j':
        if (!ParseRanged(name, value, "number of threads", 1, kMaxThreads, options.threads, error)) return false;
        break;
      case 'b':
        if (!IsBitsWord(value)) {
          error = name + ": '" + value + "' is not one of " + BitsWords();
          return false;
        }
        options.bits = value;
        break;
      case 't':
        if (!IsContainerWord(value)) {
          error = name + ": '" + value + "' names no container that is written (" + ContainerWords() + ")";
          return false;
        }
        options.type = ContainerWord(value);
        break;
      case kPlugin:
      case kSaveState:
      case kLoadState:
      case kReport:
        if (value.empty()) {
          error = name + " needs a file name";
          return false;
        }
        (c == kPlugin      ? options.pluginPath
         : c == kSaveState ? options.saveStatePath
         : c == kLoadState ? options.loadStatePath
                           : options.reportPath) = value;
        break;
      case kDither: options.dither = true; break;
      case kAlign: options.align = true; break;
      case kNoAlign: options.align = false; break;
      case kStrict: options.strict = true; break;
      case 'q': options.quiet = true; break;
      case kDemo: options.demo = true; break;
      case 'h': options.help = true; break;
      case 'V': options.version = true; break;
      case ':': error = TypedName(argv[optind - 1]) + " needs a value"; return false;
      default: {
        // '?': an unknown option, an ambiguous prefix, or a value given to an option without one.
        const bool known = optopt != 0 && LongName(optopt) != nullptr;
        if (known) {
          error = TypedName(argv[optind - 1]) + " takes no value";
        } else if (optopt != 0) {
          error = UnknownOption(std::string("-") + static_cast<char>(optopt),
                                NearestShortOption(static_cast<char>(optopt)));
        } else {
          const std::string word = TypedName(argv[optind - 1]);
          std::string matches;
          for (const option* o = kLongOptions; o->name != nullptr; ++o) {
            if (word.size() > 2 && std::strncmp(o->name, word.c_str() + 2, word.size() - 2) == 0) {
              matches += (matches.empty() ? "" : ", ") + std::string("--") + o->name;
            }
          }
          error = matches.find(',') != std::string::npos
                      ? "option '" + word + "' is ambiguous: " + matches
                      : UnknownOption(word, word.size() > 2 ? NearestLongOption(word.substr(2)) : "");
        }
        return false;
      }
    }
  }
  std::vector<std::string> positional(argv + optind, argv + argc);

  if (options.help || options.version) return true;
  if (options.upGiven && options.rate != 0) {
    error = "--rate and --up cannot be combined (--rate chooses the up factor)";
    return false;
  }
  if (options.tapsGiven && options.qualityGiven) {
    error = "--taps and --quality cannot be combined (--quality chooses the tap count)";
    return false;
  }
  if (!options.reportPath.empty()) {
    // The report measures the effect on the demo signal or on IN: it writes no sound file.
    if (options.demo) {
      error = "--report and --demo cannot be combined (the report runs the demo signal itself)";
      return false;
    }
    if (!options.saveStatePath.empty()) {
      error = "--report and --save-state cannot be combined";
      return false;
    }
    if (options.threads != 0) {
      error = "--report measures one thread: --threads does not apply";
      return false;
    }
    if (options.rate != 0) {
      error = "--report measures the effect at an up factor: give --up, not --rate";
      return false;
    }
    if (!options.bits.empty() || options.dither || !options.align || options.strict) {
      error = "--report writes no sound file: --bits, --dither, --no-align and --strict do not apply";
      return false;
    }
    // One file at most: the signal measured instead of the demo.
    if (positional.size() > 1) {
      error = "--report takes a folder and at most one input file, not '" + positional[1] +
              "' (the report writes no sound file)";
      return false;
    }
    if (positional.size() == 1) options.inputPath = positional[0];
    return true;
  }
  const size_t wanted = options.demo ? 1 : 2;
  if (positional.size() < wanted) {
    error =
        options.demo ? "--demo needs an output file (see --help)" : "needs an input and an output file (see --help)";
    return false;
  }
  if (options.demo && positional.size() > 1) {
    error = "--demo takes only an output file";
    return false;
  }
  // IN... DIR: the last word a folder, by its trailing slash or as it is.
  const std::string& last = positional.back();
  struct stat st;
  const bool folder = !options.demo && (positional.size() > 2 || last.back() == '/' ||
                                        (last != "-" && stat(last.c_str(), &st) == 0 && S_ISDIR(st.st_mode)));
  if (folder) {
    if (positional.size() > 2 && !(last.back() == '/' || (stat(last.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))) {
      error = "too many arguments, or '" + last +
              "' is not a folder (many inputs go into an existing one, or a "
              "name ending in '/')";
      return false;
    }
    options.batchInputs.assign(positional.begin(), positional.end() - 1);
    options.batchFolder = last;
    for (const std::string& in : options.batchInputs) {
      if (in == "-") {
        error = "standard input ('-') cannot be one of the inputs of a folder";
        return false;
      }
    }
    return true;
  }
  if (options.demo) {
    options.outputPath = positional[0];
  } else {
    options.inputPath = positional[0];
    options.outputPath = positional[1];
  }
  if (options.outputPath.empty()) {
    error = "the output file name is empty";
    return false;
  }
  return true;
}
