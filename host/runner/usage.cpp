// The text of --help (options.h): its ranges, defaults and words taken from the constants and the
// tables that the command line checks against, so that the help cannot drift from them. Each
// paragraph and each option's text is filled to 80 columns here, whatever lengths those values
// give; the manual page is made from this text (cmake/manpage.cmake), which reads an option's
// deeper-indented lines as its text and a line at the margin as a paragraph's.
#include <string>

#include "host/runner/convert/run_settings.h"
#include "host/runner/effects/quality.h"
#include "host/runner/option_words.h"
#include "host/runner/options.h"
#include "host/runner/sound/output_format.h"
#include "host/runner/sound/stream_io.h"

namespace {

constexpr size_t kWidth = 80;
// Where an option's text begins: "  -r, --rate HZ" and the gap after it.
constexpr size_t kTextColumn = 23;

// Stands for a space where no line may break (Glued).
constexpr char kGlue = '\x1f';

// The words kept on one line: "160 / 147" is never broken after "160".
std::string Glued(std::string words) {
  for (char& c : words) c = c == ' ' ? kGlue : c;
  return words;
}

// The words of text in lines of at most kWidth columns (a word longer than a line stands alone):
// the first line after lead, every further one after indent spaces.
std::string Fill(const std::string& lead, const std::string& text, size_t indent) {
  std::string out = lead, line;
  size_t column = lead.size();
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    const size_t end = text.find(' ', start);
    const std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (word.empty()) continue;
    if (!first && column + 1 + word.size() > kWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      first = true;
    }
    out += (first ? "" : " ") + word;
    column += (first ? 0 : 1) + word.size();
    first = false;
  }
  for (char& c : out) c = c == kGlue ? ' ' : c;
  return out + "\n";
}

std::string Paragraph(const std::string& text) { return Fill("", text, 0); }

std::string Option(const std::string& tag, const std::string& text) {
  std::string lead = "  " + tag;
  lead += lead.size() + 2 <= kTextColumn ? std::string(kTextColumn - lead.size(), ' ') : "  ";
  return Fill(lead, text, kTextColumn);
}

}  // namespace

std::string UsageText() {
  return "usage: tarvex-run [options] IN OUT\n"
         "       tarvex-run [options] IN... DIR/\n"
         "       tarvex-run [options] --demo OUT\n"
         "       tarvex-run [-u L] [-T N | -Q Q] [--block B] [--plugin PATH]\n"
         "                  [--load-state FILE] --report DIR [IN]\n" +
         Paragraph(
             "Raises a sound file's sample rate through the Tarvex plug-in, one effect object per channel, as "
             "its host drives it. OUT is written in the container its extension names (.wav, .w64, .rf64, "
             ".aiff/.aif, .caf, .flac, .ogg; IN's container when the extension is IN's or missing), in IN's "
             "encoding where the container holds it and otherwise the nearest one it holds (the summary says "
             "which), in the container's own byte order; --demo converts a built-in signal (48000 Hz stereo: "
             "tones and a sweep) into a 64-bit float WAV.") +
         Paragraph(
             "IN or OUT '-' is standard input or output: a stream in any container libsndfile reads in, and "
             "out in " +
             StreamSink::ContainerNames(" or ") +
             " (--type names it); a stream is read to its end, whatever its header "
             "says of its length, and stdout carries the sound alone. IN... DIR/ converts each IN to "
             "DIR/<IN's name>, each file on its own: one that fails does not stop the others, and the exit "
             "status is 0 only if every file was converted.") +
         Paragraph("OUT lines up with IN and holds the filter's whole response: an input of F frames gives " +
                   Glued("ceil(F x L / M)") + " frames at the rate IN's rate " + Glued("x L / M") + ".") +
         Option("-r, --rate HZ", "the output rate (48000 or 48k): a whole multiple of IN's rate (up factor " +
                                     Glued("L = HZ / rate") + "), or " + Glued("HZ / rate = L / M") +
                                     " in lowest terms with L at most " + std::to_string(kMaxUpFactor) +
                                     " (44100 -> 48000 is " + Glued("160 / 147") +
                                     "): the effect runs at up factor L and every M-th output is kept; rates below "
                                     "IN's are refused") +
         Option("-u, --up L", "up factor, " + Range(kMinUpFactor, kMaxUpFactor) + " (default " +
                                  std::to_string(kDefaultUpFactor) + "; instead of --rate)") +
         Option("-Q, --quality Q",
                QualityWords() + ": the filter taps for the up factor (default " + QualityName(kDefaultQuality) +
                    ": flat within 0.1 dB to 0.9 of IN's Nyquist frequency, images as far down as the Hamming "
                    "window takes them); low: " +
                    std::to_string(PresetTaps(Quality::kLow, kMinUpFactor)) +
                    " taps, max: " + std::to_string(PresetTaps(Quality::kMax, kMinUpFactor))) +
         Option("-T, --taps N",
                "filter taps exactly, " + Range(kMinTapCount, kMaxTapCount) + " (instead of --quality)") +
         Option("-b, --bits E", "the output's sample encoding: " + BitsWords(SampleKind::kInteger, ", ") +
                                    " (integer), " + BitsWords(SampleKind::kFloat, " or ") +
                                    " (float); integer outputs are rounded to nearest and clipped") +
         Option("-t, --type EXT", "OUT's container by its extension (" + ContainerWords() +
                                      "), for standard output, an OUT without an extension and every file of DIR") +
         Option("--dither", "add TPDF dither (+-1 LSB, reproducible) before rounding; outputs of 16 bits or fewer") +
         Option("--no-align", "the host's raw stream instead: OUT lags IN by the filter's delay, " +
                                  Glued("(taps - 1) / 2") +
                                  " samples at IN's rate x L, and its end is cut short by as much (--align, the "
                                  "default, drops the delay and flushes the tail)") +
         Option("--strict",
                "refuse an input that ends before its header says (by default the frames present are converted, "
                "with a warning)") +
         Option("--block B", "host block length in frames, " + Range(1, kMaxBlockLength) + " (default " +
                                 std::to_string(kDefaultBlockLength) + ")") +
         Option("-j, --threads T", "run the channels' effect objects on T threads, " + Range(1, kMaxThreads) +
                                       " (default: the number of processors; never more than the channels); the "
                                       "output is the same, bit for bit, " +
                                       Glued("for every T")) +
         Option("-q, --quiet", "no summary and no progress bar (warnings and errors are still shown)") +
#if defined(TARVEX_EFFECTS_IN_PROCESS)
         Option("--plugin PATH",
                "refused: this tarvex-run computes the effect itself, with the module's own engine, and loads no "
                "module (the 32-bit build loads one)") +
#else
         Option("--plugin PATH",
                "the plug-in module (default: $TARVEX_PLUGIN, else libtarvex.so beside this program, else "
                "../lib/tarvex/libtarvex.so from its folder)") +
#endif
         Option("--load-state FILE", "restore the effect's saved state (" + std::to_string(kSavedStateBytes) +
                                         " bytes) before configuring; without --up/--rate, --taps/--quality the "
                                         "loaded values are used") +
         Option("--save-state FILE", "write the effect's saved state after configuring") +
         Option("--demo", "use the built-in test signal instead of IN") +
         Option("--report DIR [IN]",
                "measure the effect at these settings instead of converting a file: the filter's magnitude "
                "response (from its impulse response), and the spectra, image rejection, clipping and throughput "
                "on IN (a long file: up to 60 s of it, in excerpts spread over it; the page says which) or on the "
                "demo signal; writes DIR/report.html (a page with the figures and pictures), report.txt, "
                "report.json and the pictures as SVG files (DIR is made if missing)") +
         Option("-h, --help", "show this text") + Option("-V, --version", "print the version") +
         Paragraph(
             "The summary, the warnings and the progress bar go to stderr; stdout carries only --help, "
             "--version, the report's table and OUT '-'.") +
         Paragraph(
             "Exit status: 0 done; 1 a usage error (an unknown option, a value out of range, a rate that "
             "cannot be reached); 2 a failure while running (an unreadable or damaged input, the module, a "
             "write). Either way nothing is left at OUT or written into DIR.");
}
