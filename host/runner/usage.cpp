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

// Builds the help as one string: a synopsis laid out by hand, then paragraphs and options that all
// go through Fill, where the wrapping is done. UsageText puts the values into running text, Glued
// marks the phrases that must not be split, and Paragraph and Option choose the lead and the
// indent. Fill measures words after the values are in, so a constant that gains a digit only moves
// the breaks. Nothing is kept between calls and nothing is printed here; the caller gets the text.
constexpr size_t kWidth = 80;
// Where an option's text begins: "  -r, --rate HZ" and the gap after it.
constexpr size_t kTextColumn = 23;

// Stands for a space where no line may break (Glued).
constexpr char kGlue = '\x1f';

// The words kept on one line: "160 / 147" is never broken after "160".
std::string Glued(std::string words) {
  // Fill splits at spaces only, so a phrase joined by kGlue counts as one word. One byte replaces
  // one byte, which keeps its width right. Only Fill turns the glue back into spaces, so the
  // result belongs in text that goes through it.
  for (char& c : words) c = c == ' ' ? kGlue : c;
  return words;
}

// The words of text in lines of at most kWidth columns (a word longer than a line stands alone):
// the first line after lead, every further one after indent spaces.
std::string Fill(const std::string& lead, const std::string& text, size_t indent) {
  std::string out = lead, line;
  // The lead uses up part of the first line. Columns are counted in bytes, so the text should be
  // plain ASCII, and a line break inside it would not set the count back.
  size_t column = lead.size();
  size_t start = 0;
  // True while the line has no word of the text yet: the next one then goes in without a space and
  // without a width check, so a word too long for the line does not leave an empty line above it.
  bool first = true;
  while (start < text.size()) {
    const size_t end = text.find(' ', start);
    const std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The last word has no space after it; end + 1 would then wrap round to 0 and start the text
    // over.
    start = end == std::string::npos ? text.size() : end + 1;
    // Spaces in a row give empty words; skipping them leaves one space between words.
    if (word.empty()) continue;
    // The 1 is the space before the word. A line may fill all 80 columns: after column 74 a word
    // of 5 ends at 80 and stays, while one of 6 would end at 81 and moves down.
    if (!first && column + 1 + word.size() > kWidth) {
      // The break takes the place of the space, so no blank is left at the end of the line above.
      out += "\n" + std::string(indent, ' ');
      column = indent;
      first = true;
    }
    out += (first ? "" : " ") + word;
    column += (first ? 0 : 1) + word.size();
    first = false;
  }
  // Only after the last break is made: with spaces put back earlier, the loop would split the
  // phrases it has to keep whole.
  for (char& c : out) c = c == kGlue ? ' ' : c;
  // Each block ends its own line, even with an empty text, so UsageText joins blocks with nothing
  // in between.
  return out + "\n";
}

// No lead and no indent: every line starts at the margin, which is how the manual page tells a
// paragraph from an option's text.
std::string Paragraph(const std::string& text) { return Fill("", text, 0); }

// The tag becomes part of the lead, which Fill copies as it is, so a tag with spaces such as
// --report DIR [IN] stays on one line without Glued.
std::string Option(const std::string& tag, const std::string& text) {
  std::string lead = "  " + tag;
  // At least two spaces part the tag from its text. The lead for -r, --rate HZ is 15 long and gets
  // 8 spaces, so the text starts after column 23; 21 is the longest lead that fits. One of 22 gets
  // two spaces and pushes its first line to 24, while further lines keep to 23. The test also
  // keeps the unsigned subtraction from going below zero.
  lead += lead.size() + 2 <= kTextColumn ? std::string(kTextColumn - lead.size(), ' ') : "  ";
  return Fill(lead, text, kTextColumn);
}

}  // namespace

// Joins the blocks in the order they are shown. Ranges, defaults and word lists come from
// constants and functions, but the rest is fixed prose: the decibel figures under --quality, the
// 60 s under --report and the exit statuses do not follow the code and have to be edited along
// with it. TARVEX_EFFECTS_IN_PROCESS changes the entry for --plugin alone.
std::string UsageText() {
  // The synopsis does not go through Fill, which would squeeze the runs of spaces that line it up,
  // so its line breaks and width are kept by hand. Its literals stand side by side without a plus,
  // since two bare literals cannot be added; the first plus has the std::string from Paragraph on
  // its right.
  return "usage: tarvex-run [options] IN OUT\n"
         "       tarvex-run [options] IN... DIR/\n"
         "       tarvex-run [options] --demo OUT\n"
         "       tarvex-run [-u L] [-T N | -Q Q] [--block B] [--plugin PATH]\n"
         "                  [--load-state FILE] --report DIR [IN]\n"
         "       tarvex-run -r HZ [-Q Q] --report DIR [IN]\n" +
         Paragraph(
             "Renders a sound file through the Tarvex plug-in, or converts its sample rate. Two jobs, kept "
             "apart: -u/--up L renders the plug-in at up factor L (the default, " +
             Glued("L = " + std::to_string(kDefaultUpFactor)) +
             "), one effect object per channel, as its host drives it: OUT is the effect's own output, bit for "
             "bit what a host gets; -r/--rate HZ converts to any rate, up or down, whole or rational, or equal "
             "(the samples pass through unchanged, re-encoded only), with the converter's own filter, designed "
             "for the pair of rates; it loads no plug-in.") +
         Paragraph(
             "OUT is written in the container its extension names (.wav, .w64, .rf64, .aiff/.aif, .caf, .flac, "
             ".ogg; IN's container when the extension is IN's or missing), in IN's encoding where the container "
             "holds it and otherwise the nearest one it holds (the summary says which), in the container's own "
             "byte order; --demo converts a built-in signal (48000 Hz stereo: tones and a sweep) into a 64-bit "
             "float WAV.") +
         Paragraph(
             "IN or OUT '-' is standard input or output: a stream in any container libsndfile reads in, and "
             "out in " +
             StreamSink::ContainerNames(" or ") +
             " (--type names it); a stream is read to its end, whatever its header "
             "says of its length, and stdout carries the sound alone. IN... DIR/ converts each IN to "
             "DIR/<IN's name>, each file on its own: one that fails does not stop the others, and the exit "
             "status is 0 only if every file was converted.") +
         Paragraph(
             "OUT lines up with IN, with no delay, and holds the filter's whole response: an input of F "
             "frames gives " +
             Glued("ceil(F x L / M)") + " frames at the rate IN's rate " + Glued("x L / M") + " (" + Glued("M = 1") +
             " for --up).") +
         Option("-r, --rate HZ", "convert to HZ (48000 or 48k) with the converter's own filter: any rate, " +
                                     Glued("L / M = HZ / IN's rate") +
                                     " in lowest terms; only the outputs kept are computed, a long file in time "
                                     "slices on every thread at once") +
         Option("-u, --up L", "render the plug-in at up factor L, " + Range(kMinUpFactor, kMaxUpFactor) + " (default " +
                                  std::to_string(kDefaultUpFactor) + "; instead of --rate)") +
         Option("-Q, --quality Q",
                QualityWords() + " (default " + QualityName(kDefaultQuality) +
                    "). With --rate the converter's preset: low flat within +-0.01 dB to 0.80 of the lower "
                    "Nyquist frequency, all else 80 dB down; medium 0.85, 100 dB; high 0.90, 130 dB; max 0.95, "
                    "150 dB. With --up the plug-in's taps for the up factor (high: flat within 0.1 dB to 0.9 of "
                    "IN's Nyquist frequency, images as far down as the Hamming window takes them); low: " +
                    std::to_string(PresetTaps(Quality::kLow, kMinUpFactor)) +
                    " taps, max: " + std::to_string(PresetTaps(Quality::kMax, kMinUpFactor))) +
         Option("-T, --taps N", "the plug-in's filter taps exactly, " + Range(kMinTapCount, kMaxTapCount) +
                                    " (--up; instead of --quality)") +
         Option("-b, --bits E", "the output's sample encoding: " + BitsWords(SampleKind::kInteger, ", ") +
                                    " (integer), " + BitsWords(SampleKind::kFloat, " or ") +
                                    " (float); integer outputs are rounded to nearest and clipped") +
         Option("-t, --type EXT", "OUT's container by its extension (" + ContainerWords() +
                                      "), for standard output, an OUT without an extension and every file of DIR") +
         Option("--dither",
                "add TPDF dither (+-1 LSB, reproducible) before rounding; outputs of 16 bits or fewer. --rate does "
                "so by default (not for a copy of samples that fit as they are), seeded from IN's sample encoding, "
                "rate and channels and the output's rate and encoding, so the bytes are the same every run") +
         Option("--no-dither", "plain rounding with --rate too") +
         Option("--no-align", "(--up) the host's raw stream instead: OUT lags IN by the filter's delay, " +
                                  Glued("(taps - 1) / 2") +
                                  " samples at IN's rate x L, and its end is cut short by as much (--align, the "
                                  "default, drops the delay and flushes the tail)") +
         Option("--strict",
                "refuse an input that ends before its header says (by default the frames present are converted, "
                "with a warning)") +
         Option("--block B", "(--up) host block length in frames, " + Range(1, kMaxBlockLength) + " (default " +
                                 std::to_string(kDefaultBlockLength) + ")") +
         Option("-j, --threads T", "threads, " + Range(1, kMaxThreads) +
                                       " (default: the number of processors): --rate runs time slices of one file "
                                       "on all of them; --up runs each channel's effect object on a thread of its "
                                       "own (never more threads than channels). The output is the same, bit for "
                                       "bit, " +
                                       Glued("for every T")) +
         Option("-q, --quiet", "no summary and no progress bar (warnings and errors are still shown)") +
#if defined(TARVEX_EFFECTS_IN_PROCESS)
         Option("--plugin PATH",
                "refused: this tarvex-run computes the effect itself, with the module's own engine, and loads no "
                "module (the 32-bit build loads one)") +
#else
         Option("--plugin PATH",
                "(--up) the plug-in module (default: $TARVEX_PLUGIN, else libtarvex.so beside this program, else "
                "../lib/tarvex/libtarvex.so from its folder); --rate loads no module and ignores it") +
#endif
         Option("--load-state FILE", "(--up) restore the effect's saved state (" + std::to_string(kSavedStateBytes) +
                                         " bytes) before configuring; without --up/--rate, --taps/--quality the "
                                         "loaded values are used") +
         Option("--save-state FILE", "(--up) write the effect's saved state after configuring") +
         Option("--demo", "use the built-in test signal instead of IN") +
         Option("--report DIR [IN]",
                "measure the effect at these settings instead of converting a file: the filter's magnitude "
                "response (from its impulse response), and the spectra, image rejection, clipping and throughput "
                "on IN (a long file: up to 60 s of it, in excerpts spread over it; the page says which) or on the "
                "demo signal; writes DIR/report.html (a page with the figures and pictures), report.txt, "
                "report.json and the pictures as SVG files (DIR is made if missing). With --rate it measures the "
                "converter that conversion would use instead: its form, its response from its design (passband "
                "error, images and aliases), tones through it (images and aliases, THD+N), its delay, the "
                "output's length and the spectra in and out") +
         Option("-h, --help", "show this text") + Option("-V, --version", "print the version") +
         Paragraph(
             "The summary, the warnings and the progress bar go to stderr; stdout carries only --help, "
             "--version, the report's table and OUT '-'.") +
         Paragraph(
             "Exit status: 0 done; 1 a usage error (an unknown option, a value out of range, an option of --up "
             "given with --rate); 2 a failure while running (an unreadable or damaged input, the module, a "
             "write). Either way nothing is left at OUT or written into DIR.");
}
