#include "host/runner/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char kUsage[] =
    "usage: tarvex-run [options] IN OUT\n"
    "       tarvex-run [options] --demo OUT\n"
    "       tarvex-run [--up L] [--taps N] [--block B] [--plugin PATH] [--load-state FILE]\n"
    "                  --report DIR\n"
    "Up-samples a sound file through the Tarvex plug-in, one effect object per channel.\n"
    "OUT is written at up factor times IN's rate, in the container its extension names (.wav,\n"
    ".w64, .rf64, .aiff/.aif, .caf, .flac, .ogg; IN's container when the extension is IN's or\n"
    "missing) and in IN's sample encoding unless --bits says otherwise; --demo writes a 64-bit\n"
    "float WAV made from a built-in signal (48000 Hz stereo: tones and a sweep).\n"
    "  --up L             up factor, 2 to 200 (default 2)\n"
    "  --taps N           filter taps, 2 to 16384 (default 16)\n"
    "  --block B          host block length in frames, 1 to 65536 (default 512)\n"
    "  --threads T        run the channels' effect objects on T threads, 1 to 256 (default:\n"
    "                     the number of processors; never more than the channels); the output\n"
    "                     is the same, bit for bit, for every T\n"
    "  --plugin PATH      the plug-in module (default: $TARVEX_PLUGIN, else libtarvex.so\n"
    "                     beside this program, else ../lib/tarvex/libtarvex.so from its folder)\n"
    "  --load-state FILE  restore the effect's saved state (12 bytes) before configuring;\n"
    "                     without --up/--taps the loaded values are used\n"
    "  --save-state FILE  write the effect's saved state after configuring\n"
    "  --bits E           the output's sample encoding: 8, 16, 24, 32 (integer), f32 or f64\n"
    "                     (float); integer outputs are rounded to nearest and clipped\n"
    "  --dither           add TPDF dither (+-1 LSB, reproducible) before rounding; outputs of\n"
    "                     16 bits or fewer\n"
    "  --align            remove the filter's delay: drop its first (taps - 1) / 2 outputs and\n"
    "                     flush its tail, so OUT lines up with IN (still up factor x its frames)\n"
    "  --demo             use the built-in test signal instead of IN\n"
    "  --report DIR       measure the effect at these settings instead of up-sampling a file:\n"
    "                     the filter's magnitude response (from its impulse response), the\n"
    "                     image rejection and throughput on the demo signal; writes DIR/report.txt,\n"
    "                     report.json, magnitude.svg and spectra.svg (DIR is made if missing)\n"
    "  --help             show this text\n"
    "  --version, -V      print the version\n"
    "Exit status: 0 done, 2 error (nothing is left at OUT or written into DIR).\n";

namespace {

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
    error = option + ": the " + what + " must be " + std::to_string(lo) + " to " + std::to_string(hi) + ", not " + text;
    return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, RunOptions& options, std::string& error) {
  std::string positional[3];
  int positionals = 0;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      if (positionals == 3) {
        error = "too many arguments (see --help)";
        return false;
      }
      positional[positionals++] = word;
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = word, value;
    bool hasValue = false;
    const size_t eq = word.find('=');
    if (word.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      name = word.substr(0, eq);
      value = word.substr(eq + 1);
      hasValue = true;
    }
    const bool takesValue = name == "--up" || name == "--taps" || name == "--block" || name == "--threads" ||
                            name == "--plugin" || name == "--save-state" || name == "--load-state" ||
                            name == "--report" || name == "--bits";
    const bool isFlag = name == "--demo" || name == "--help" || name == "-h" || name == "--dither" ||
                        name == "--align" || name == "--version" || name == "-V";
    if (!takesValue && !isFlag) {
      error = "unknown option '" + name + "' (see --help)";
      return false;
    }
    if (!takesValue) {
      if (hasValue) {
        error = name + " takes no value";
        return false;
      }
      if (name == "--demo")
        options.demo = true;
      else if (name == "--version" || name == "-V")
        options.version = true;
      else if (name == "--dither")
        options.dither = true;
      else if (name == "--align")
        options.align = true;
      else
        options.help = true;
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        error = name + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    if (name == "--up") {
      if (!ParseRanged(name, value, "up factor", kMinUpFactor, kMaxUpFactor, options.upFactor, error)) return false;
      options.upGiven = true;
    } else if (name == "--taps") {
      if (!ParseRanged(name, value, "tap count", kMinTapCount, kMaxTapCount, options.tapCount, error)) return false;
      options.tapsGiven = true;
    } else if (name == "--block") {
      if (!ParseRanged(name, value, "block length", 1, kMaxBlockLength, options.blockLength, error)) return false;
    } else if (name == "--threads") {
      if (!ParseRanged(name, value, "number of threads", 1, kMaxThreads, options.threads, error)) return false;
    } else if (name == "--bits") {
      if (value != "8" && value != "16" && value != "24" && value != "32" && value != "f32" && value != "f64") {
        error = "--bits: '" + value + "' is not one of 8, 16, 24, 32, f32, f64";
        return false;
      }
      options.bits = value;
    } else if (value.empty()) {
      error = name + " needs a file name";
      return false;
    } else if (name == "--plugin") {
      options.pluginPath = value;
    } else if (name == "--save-state") {
      options.saveStatePath = value;
    } else if (name == "--report") {
      options.reportPath = value;
    } else {
      options.loadStatePath = value;
    }
  }
  if (options.help || options.version) return true;
  if (!options.reportPath.empty()) {
    // The report measures the effect on its own signals: it reads and writes no sound file.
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
    if (!options.bits.empty() || options.dither || options.align) {
      error = "--report writes no sound file: --bits, --dither and --align do not apply";
      return false;
    }
    if (positionals > 0) {
      error = "--report takes only a folder, not '" + positional[0] + "'";
      return false;
    }
    return true;
  }
  const int wanted = options.demo ? 1 : 2;
  if (positionals < wanted) {
    error =
        options.demo ? "--demo needs an output file (see --help)" : "needs an input and an output file (see --help)";
    return false;
  }
  if (positionals > wanted) {
    error = options.demo ? "--demo takes only an output file" : "too many arguments (see --help)";
    return false;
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
