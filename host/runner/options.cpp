// The runner's command line (options.h), through getopt_long.
#include "host/runner/options.h"

#include "host/runner/option_words.h"
#include "host/runner/sound/output_format.h"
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
  kNoDither,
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
    {"no-dither", no_argument, nullptr, kNoDither},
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

// A rate in Hz: "48000", or in kHz with a k: "48k", "44.1k" (a whole number of Hz); a leading
// '+' is allowed, as in the other numbers (ParseNumber).
bool ParseRate(const std::string& option, const std::string& text, int32_t& out, std::string& error) {
  std::string digits = text.compare(0, 1, "+") == 0 ? text.substr(1) : text;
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

// A long option's name after one dash ("-rate") is refused before getopt reads it.
bool RefuseLongNamesWithOneDash(int argc, char** argv, std::string& error) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (IsLongNameWithOneDash(argv[i])) {
      const std::string word = argv[i];
      error = UnknownOption(word.substr(0, word.find('=')), "-" + word.substr(0, word.find('=')));
      return false;
    }
  }
  return true;
}

// The message for getopt's '?' at the word `typed`: an unknown option, an ambiguous prefix, or a
// value given to an option without one.
std::string RefusedOption(const char* typed) {
  if (optopt != 0 && LongName(optopt) != nullptr) return TypedName(typed) + " takes no value";
  if (optopt != 0) {
    return UnknownOption(std::string("-") + static_cast<char>(optopt), NearestShortOption(static_cast<char>(optopt)));
  }
  const std::string word = TypedName(typed);
  std::string matches;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (word.size() > 2 && std::strncmp(o->name, word.c_str() + 2, word.size() - 2) == 0) {
      matches += (matches.empty() ? "" : ", ") + std::string("--") + o->name;
    }
  }
  return matches.find(',') != std::string::npos
             ? "option '" + word + "' is ambiguous: " + matches
             : UnknownOption(word, word.size() > 2 ? NearestLongOption(word.substr(2)) : "");
}

// One option (c, getopt's value for it; name, its long name) and its value into the settings;
// false with a message when the value is refused.
bool ReadOption(int c, const std::string& name, const std::string& value, RunSettings& options, std::string& error) {
  switch (c) {
    case 'r': return ParseRate(name, value, options.rate, error);
    case 'u':
      if (!ParseRanged(name, value, "up factor", kMinUpFactor, kMaxUpFactor, options.upFactor, error)) return false;
      options.upGiven = true;
      return true;
    case 'T':
      if (!ParseRanged(name, value, "tap count", kMinTapCount, kMaxTapCount, options.tapCount, error)) return false;
      options.tapsGiven = true;
      return true;
    case 'Q':
      if (!ParseQuality(value, options.quality)) {
        error = name + ": '" + value + "' is not one of " + QualityWords();
        return false;
      }
      options.qualityGiven = true;
      return true;
    case kBlock:
      if (!ParseRanged(name, value, "block length", 1, kMaxBlockLength, options.blockLength, error)) return false;
      options.blockGiven = true;
      return true;
    case 'j': return ParseRanged(name, value, "number of threads", 1, kMaxThreads, options.threads, error);
    case 'b':
      if (!IsBitsWord(value)) {
        error = name + ": '" + value + "' is not one of " + BitsWords();
        return false;
      }
      options.bits = value;
      return true;
    case 't':
      if (!IsContainerWord(value)) {
        error = name + ": '" + value + "' names no container that is written (" + ContainerWords() + ")";
        return false;
      }
      options.type = ContainerWord(value);
      return true;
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
      return true;
    case kDither: options.dither = true; return true;
    case kNoDither: options.noDither = true; return true;
    case kAlign: options.align = true; return true;
    case kNoAlign: options.align = false; return true;
    case kStrict: options.strict = true; return true;
    case 'q': options.quiet = true; return true;
    case kDemo: options.demo = true; return true;
    case 'h': options.help = true; return true;
    case 'V': options.version = true; return true;
    default: return false;  // ReadOptions hands over only the options of kLongOptions
  }
}

// The option loop: every option of argv into the settings, through getopt_long; the words after
// the options (IN, OUT, DIR) are left in positional.
bool ReadOptions(int argc, char** argv, RunSettings& options, std::vector<std::string>& positional,
                 std::string& error) {
  opterr = 0;
  optind = 0;  // a full reset of getopt's own state
  int c;
  int index = -1;
  while ((index = -1, c = getopt_long(argc, argv, kShortOptions, kLongOptions, &index)) != -1) {
    if (c == ':') {
      error = TypedName(argv[optind - 1]) + " needs a value";
      return false;
    }
    // Every option has a long name: c has none only as getopt's '?'.
    const char* longName = LongName(c);
    if (c == '?' || longName == nullptr) {
      error = RefusedOption(argv[optind - 1]);
      return false;
    }
    if (!ReadOption(c, std::string("--") + longName, optarg != nullptr ? optarg : "", options, error)) return false;
  }
  positional.assign(argv + optind, argv + argc);
  return true;
}

// Options that each choose what the other would.
bool RefuseExclusiveOptions(const RunSettings& options, std::string& error) {
  if (options.upGiven && options.rate != 0) {
    error = "--rate and --up cannot be combined (--rate chooses the up factor)";
    return false;
  }
  if (options.tapsGiven && options.qualityGiven) {
    error = "--taps and --quality cannot be combined (--quality chooses the tap count)";
    return false;
  }
  if (options.dither && options.noDither) {
    error = "--dither and --no-dither cannot be combined";
    return false;
  }
  return true;
}

// --rate converts with the converter's own filter and loads no module: the options that set up
// the plug-in are refused with it, the first one given named. --plugin only says where the module
// is, which a wrapper may name on every call whatever the job; --rate ignores it.
bool RefusePlugInOptionsWithRate(const RunSettings& options, std::string& error) {
  if (options.rate == 0) return true;
  const char* given = options.tapsGiven                ? "--taps"
                      : !options.loadStatePath.empty() ? "--load-state"
                      : !options.saveStatePath.empty() ? "--save-state"
                      : options.blockGiven             ? "--block"
                      : !options.align                 ? "--no-align"
                                                       : nullptr;
  if (given == nullptr) return true;
  error = std::string(given) +
          " sets up the plug-in (--up): --rate converts with the converter's own filter, whose preset --quality "
          "chooses";
  return false;
}

// --report DIR [IN]: the report measures the effect (or with --rate the converter) on the demo
// signal or on IN, and writes no sound file, so the options of a conversion are refused.
bool ReadReportMode(const std::vector<std::string>& positional, RunSettings& options, std::string& error) {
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
  // --no-align is taken: the report gives the delay of the output a conversion at its settings
  // would write.
  if (!options.bits.empty() || options.dither || options.strict) {
    error = "--report writes no sound file: --bits, --dither and --strict do not apply";
    return false;
  }
  // One file at most: the signal measured instead of the demo.
  if (positional.size() > 1) {
    error = "--report takes a folder and at most one input file, not '" + positional[1] +
            "' (the report writes no sound file)";
    return false;
  }
  // The report measures parts spread over the whole input, so it needs the input's length before
  // it reads; a stream tells it only at its end (report.cpp refuses a FIFO named as a file).
  if (positional.size() == 1 && positional[0] == "-") {
    error =
        "--report measures a file, not standard input ('-'): it needs the input's length before "
        "reading, which a stream tells only at its end (save the stream to a file and name that)";
    return false;
  }
  if (positional.size() == 1) options.inputPath = positional[0];
  return true;
}

// IN... DIR: the inputs and the folder; a last word that is not a folder is refused, with its
// trailing slash or without.
bool ReadBatchMode(const std::vector<std::string>& positional, RunSettings& options, std::string& error) {
  const std::string& last = positional.back();
  struct stat st;
  const size_t end = last.find_last_not_of('/');
  const std::string bare = end == std::string::npos ? last : last.substr(0, end + 1);
  if (stat(bare.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    error = "'" + last +
            "' exists and is not a folder (many inputs go into an existing folder, or a name ending in '/' "
            "that is made)";
    return false;
  }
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

// The words after the options of a conversion: OUT with --demo, IN OUT, or IN... DIR (the last
// word a folder, by its trailing slash or as it is).
bool ReadConversionMode(const std::vector<std::string>& positional, RunSettings& options, std::string& error) {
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
  const std::string& last = positional.back();
  struct stat st;
  const bool folder = !options.demo && (positional.size() > 2 || last.back() == '/' ||
                                        (last != "-" && stat(last.c_str(), &st) == 0 && S_ISDIR(st.st_mode)));
  if (folder) return ReadBatchMode(positional, options, error);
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

}  // namespace

bool ParseOptions(int argc, char** argv, RunSettings& options, std::string& error) {
  std::vector<std::string> positional;
  if (!RefuseLongNamesWithOneDash(argc, argv, error) || !ReadOptions(argc, argv, options, positional, error)) {
    return false;
  }
  if (options.help || options.version) return true;
  if (!RefuseExclusiveOptions(options, error) || !RefusePlugInOptionsWithRate(options, error)) return false;
  return options.reportPath.empty() ? ReadConversionMode(positional, options, error)
                                    : ReadReportMode(positional, options, error);
}
