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
      "Renders a sound file through the Tarvex plug-in, or converts its sample rate. Two jobs, kept\n"
      "apart: -u/--up L renders the plug-in at up factor L (the default, L = " +
      std::to_string(kDefaultUpFactor) +
      "), one effect object per\n"
      "channel, as its host drives it: OUT is the effect's own output, bit for bit what a host gets;\n"
      "-r/--rate HZ converts to any rate, up or down, whole or rational, or equal (the samples pass\n"
      "through unchanged, re-encoded only), with the converter's own filter, designed for the pair\n"
      "of rates; it loads no plug-in.\n"
      "OUT is written in the container its extension names (.wav, .w64, .rf64, .aiff/.aif, .caf,\n"
      ".flac, .ogg; IN's container when the extension is IN's or missing), in IN's encoding where\n"
      "the container holds it and otherwise the nearest one it holds (the summary says which), in\n"
      "the container's own byte order; --demo converts a built-in signal\n"
      "(48000 Hz stereo: tones and a sweep) into a 64-bit float WAV.\n"
      "IN or OUT '-' is standard input or output: a stream in any container libsndfile reads in,\n"
      "and out in " +
      StreamSink::ContainerNames(" or ") +
      " (--type names it); a stream is read to its end, whatever\n"
      "its header says of its length, and stdout carries the sound alone. IN... DIR/ converts\n"
      "each IN to DIR/<IN's name>, each file on its own: one that fails does not stop the others,\n"
      "and the exit status is 0 only if every file was converted.\n"
      "OUT lines up with IN, with no delay, and holds the filter's whole response: an input of F\n"
      "frames gives ceil(F x L / M) frames at the rate IN's rate x L / M (M = 1 for --up).\n"
      "  -r, --rate HZ        convert to HZ (48000 or 48k) with the converter's own filter: any\n"
      "                       rate, L / M = HZ / IN's rate in lowest terms; only the outputs kept are\n"
      "                       computed, a long file in time slices on every thread at once\n"
      "  -u, --up L           render the plug-in at up factor L, " +
      Range(kMinUpFactor, kMaxUpFactor) + " (default " + std::to_string(kDefaultUpFactor) +
      ";\n"
      "                       instead of --rate)\n"
      "  -Q, --quality Q      " +
      QualityWords() + " (default " + QualityName(kDefaultQuality) +
      "). With --rate the converter's preset:\n"
      "                       low flat within +-0.01 dB to 0.80 of the lower Nyquist frequency, all\n"
      "                       else 80 dB down; medium 0.85, 100 dB; high 0.90, 130 dB; max 0.95,\n"
      "                       150 dB. With --up the plug-in's taps for the up factor (high: flat\n"
      "                       within 0.1 dB to 0.9 of IN's Nyquist frequency, images as far down\n"
      "                       as the Hamming window takes them); low: " +
      std::to_string(PresetTaps(Quality::kLow, kMinUpFactor)) +
      " taps, max: " + std::to_string(PresetTaps(Quality::kMax, kMinUpFactor)) +
      "\n"
      "  -T, --taps N         the plug-in's filter taps exactly, " +
      Range(kMinTapCount, kMaxTapCount) +
      " (--up; instead of --quality)\n"
      "  -b, --bits E         the output's sample encoding: " +
      BitsWords(SampleKind::kInteger, ", ") + " (integer), " + BitsWords(SampleKind::kFloat, " or ") +
      " (float);\n"
      "                       integer outputs are rounded to nearest and clipped\n"
      "  -t, --type EXT       OUT's container by its extension (" +
      ContainerWords() +
      "),\n"
      "                       for standard output, an OUT without an extension and every file of DIR\n"
      "  --dither             add TPDF dither (+-1 LSB, reproducible) before rounding; outputs of\n"
      "                       16 bits or fewer. --rate does so by default (not for a copy of samples\n"
      "                       that fit as they are), seeded from IN's format, rate and channels and\n"
      "                       the output's rate and encoding, so the bytes are the same every run\n"
      "  --no-dither          plain rounding with --rate too\n"
      "  --no-align           (--up) the host's raw stream instead: OUT lags IN by the filter's delay,\n"
      "                       (taps - 1) / 2 samples at IN's rate x L, and its end is cut short by\n"
      "                       as much (--align, the default, drops the delay and flushes the tail)\n"
      "  --strict             refuse an input that ends before its header says (by default the\n"
      "                       frames present are converted, with a warning)\n"
      "  --block B            (--up) host block length in frames, " +
      Range(1, kMaxBlockLength) + " (default " + std::to_string(kDefaultBlockLength) +
      ")\n"
      "  -j, --threads T      threads, " +
      Range(1, kMaxThreads) +
      " (default: the number of processors): --rate runs time\n"
      "                       slices of one file on all of them; --up runs each channel's effect\n"
      "                       object on a thread of its own (never more threads than channels). The\n"
      "                       output is the same, bit for bit, for every T\n"
      "  -q, --quiet          no summary and no progress bar (warnings and errors are still shown)\n"
      "  --plugin PATH        (--up) the plug-in module (default: $TARVEX_PLUGIN, else libtarvex.so\n"
      "                       beside this program, else ../lib/tarvex/libtarvex.so from its folder);\n"
      "                       --rate loads no module and ignores it\n"
      "  --load-state FILE    (--up) restore the effect's saved state (" +
      std::to_string(kSavedStateBytes) +
      " bytes) before configuring;\n"
      "                       without --up/--rate, --taps/--quality the loaded values are used\n"
      "  --save-state FILE    (--up) write the effect's saved state after configuring\n"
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
      "Exit status: 0 done; 1 a usage error (an unknown option, a value out of range, an option of\n"
      "--up given with --rate); 2 a failure while running (an unreadable or damaged input, the module,\n"
      "a write). Either way nothing is left at OUT or written into DIR.\n";
  return usage;
}
