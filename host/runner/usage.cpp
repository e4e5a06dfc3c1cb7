// The text of --help (options.h): its ranges, defaults and words taken from the constants and the
// tables that the command line checks against, so that the help cannot drift from them.
#include <string>

#include "host/runner/convert/run_settings.h"
#include "host/runner/effects/quality.h"
#include "host/runner/option_words.h"
#include "host/runner/options.h"
#include "host/runner/sound/output_format.h"
#include "host/runner/sound/stream_io.h"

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
