// The report's page (report_page.h).
#include "host/runner/report/report_page.h"

#include <utility>

#include "host/runner/report/report_text.h"
#include "host/runner/report/svg_plot.h"
#include "host/runner/system/text.h"
#include "tarvex_version.h"

namespace report {

namespace {

// Builds the report page as one HTML string, for the upsampling effect (Html) or for the rate
// converter (ConverterHtml). Both entry points prepare a title, a lead, rows of settings, rows of
// figures and ready-drawn pictures, then hand them to Page, which alone knows the layout. Page
// escapes the title, settings, figure texts and captions itself, but inserts the lead and each
// picture's SVG as markup, so whoever builds those must escape what goes into them. Nothing is
// kept between calls: the strings pass by value or const reference.
struct PageFigure {
  // Only the pointer is held, and Page writes it unescaped into the row's data-key attribute, so
  // it has to be a string literal without quotes or markup.
  const char* key;  // its name in report.json
  // Plain text, not markup: Page escapes all three, so an entity or a tag written here would show
  // up literally.
  std::string name, value, meaning;
};

std::vector<PageFigure> PageFigures(const Figures& f) {
  // Both delays are counted in output samples, so dividing by the output rate gives seconds: 48
  // samples at 96000 Hz are 0.500 ms.
  const double filterMs = f.groupDelay / f.outputRate * 1000.0, outputMs = f.outputDelay / f.outputRate * 1000.0;
  // The remark about half a sample depends on outputDelay being above 0 while aligned. Only whole
  // samples can be dropped: 65 taps have a delay of 32, which goes entirely, while 64 taps have
  // 31.5, of which 31 go and 0.5 stays.
  const std::string delay =
      f.aligned
          ? Format("%.3f output samples (%.3f ms): the filter's own delay of %.3f samples (%.3f ms) removed%s",
                   f.outputDelay, outputMs, f.groupDelay, filterMs,
                   f.outputDelay > 0 ? ", but for half a sample (an even tap count)" : "")
          : Format("%.3f output samples (%.3f ms): the filter's own delay, kept (--no-align)", f.outputDelay, outputMs);
  const ShownFigures shown = ShowFigures(f);
  std::vector<PageFigure> figures;
  // This row is pushed before the usual ones, so a reader learns why levels are missing before
  // meeting them. Input samples take precedence in the choice of key: the output's key is used
  // only when the input held no such sample.
  if (f.Poisoned()) {
    // The row's number is the input's count, or the output's when only the output holds them.
    figures.push_back({f.nonFiniteInput > 0 ? "non_finite_samples" : "non_finite_output_samples", "Samples not finite",
                       NonFiniteText(f),
                       "Samples that are NaN or infinite: each spoils the output for the filter's length and "
                       "every spectrum it falls in, so the levels, the clipping and the image figures of this "
                       "signal are not measured, and the spectra below leave out the segments that hold them."});
  }
  // The order here is the order on the page. Frequencies such as imagesWeakestAt and imageFrom are
  // fractions of the output rate, so they are multiplied by it and divided by 1000 for kHz: 0.25
  // at 96000 Hz reads 24.000 kHz. The clipping row adds the output's peak only when the signal is
  // finite throughout, as the peak is not measured otherwise.
  const PageFigure usual[] = {
      {"passband_ripple_db", "Passband ripple", shown.passbandRipple,
       "How much the level of the wanted frequencies (up to 0.45 of the input rate) varies: the smaller, the more "
       "faithful."},
      {"images_attenuation_db", "Image attenuation",
       Format("%s at its weakest, %.3f kHz (%s from %.3f kHz on: the first image band)",
              shown.imagesAttenuation.c_str(), f.imagesWeakestAt * f.outputRate / 1000.0,
              shown.imageAttenuation.c_str(), f.imageFrom * f.outputRate / 1000.0),
       "How far the filter pushes down the copies of the input's spectrum that zero stuffing makes above the "
       "input's Nyquist frequency (the images), where it does so least: just above that frequency the filter is "
       "still falling, so the images of an input's highest frequencies are the strongest; the figure in brackets "
       "holds for inputs up to 0.45 of their rate."},
      {"image_rejection_db", f.inputFile.empty() ? "Image rejection, demo signal" : "Image rejection, this file",
       shown.rejection,
       "The output's energy below the input's Nyquist frequency over its energy above it (the images), on the "
       "signal measured."},
      {"image_peak_dbfs", "Loudest image", shown.imagePeak,
       "The strongest single frequency among the images, against a full-scale sine: below about -96 dBFS it is "
       "under the noise of a 16-bit file."},
      {"clipped_samples", "Clipping",
       f.Poisoned() ? shown.clipping : Format("%s (peak %s)", shown.clipping.c_str(), shown.outputPeak.c_str()),
       "Output samples that an integer file cannot hold: the filter's overshoot can push a loud input past "
       "full scale."},
      {"output_delay_samples", "Delay of the output", delay,
       "How late a conversion's output at these settings comes against its input, the same for every frequency: "
       "by default the runner drops the effect's first (N - 1) / 2 outputs, which removes the filter's delay; "
       "--no-align keeps it (the host's raw stream)."},
      {"dc_gain_db", "Gain at 0 Hz", shown.dcGain,
       "The level of a constant signal after the effect: 0 dB keeps it exactly."},
      {"realtime_factor", "Real-time factor", Format("%.1f", f.realTimeFactor),
       Format("How many times faster than real time the effect ran here (%s at the input rate, one thread).",
              ChannelsText(f.analysedChannels).c_str())},
  };
  // Appended rather than assigned, to keep the row on non-finite samples, if there is one, at the
  // top.
  figures.insert(figures.end(), std::begin(usual), std::end(usual));
  return figures;
}

// The page: its title, the lead under it, the settings and the figures, and the pictures.
std::string Page(const std::string& title, const std::string& lead,
                 const std::vector<std::pair<std::string, std::string>>& settings,
                 const std::vector<PageFigure>& figures, const std::vector<Picture>& pictures) {
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  h += "<title>" + MarkupEscape(title) + "</title>\n";
  h += "<style>\n"
       "body { font-family: sans-serif; color: #222; background: #fafafa; margin: 0; }\n"
       "main { max-width: 900px; margin: 0 auto; padding: 16px 20px 40px; }\n"
       "h1 { font-size: 24px; margin: 8px 0 4px; }\n"
       "h2 { font-size: 18px; margin: 28px 0 8px; border-bottom: 1px solid #ccc; padding-bottom: 4px; }\n"
       "p.lead { margin: 4px 0 12px; color: #444; }\n"
       "table { border-collapse: collapse; width: 100%; background: white; }\n"
       "th, td { text-align: left; vertical-align: top; padding: 6px 10px; border-bottom: 1px solid #e4e4e4; }\n"
       "th { background: #f0f0f0; }\n"
       "td.value { font-variant-numeric: tabular-nums; }\n"
       "td.meaning { color: #555; }\n"
       "figure { margin: 18px 0; background: white; border: 1px solid #ddd; padding: 8px; }\n"
       "figure svg { display: block; max-width: 100%; height: auto; }\n"
       "figcaption { color: #444; padding: 6px 4px 2px; }\n"
       "</style>\n</head>\n<body>\n<main>\n";
  h += "<h1>" + MarkupEscape(title) + "</h1>\n";
  // The lead goes in unescaped because callers put bold tags around the file's name; they escape
  // the name before passing it.
  h += "<p class=\"lead\">" + lead + "</p>\n";
  h += "<h2>Settings</h2>\n<table class=\"settings\">\n";
  for (const auto& [name, value] : settings) {
    // Values can hold paths and file names, where a character such as & or < would otherwise break
    // the table.
    h += "<tr><th>" + MarkupEscape(name) + "</th><td>" + MarkupEscape(value) + "</td></tr>\n";
  }
  h += "</table>\n<h2>Figures</h2>\n<table class=\"figures\">\n";
  h += "<tr><th>Figure</th><th>Value</th><th>What it means</th></tr>\n";
  for (const PageFigure& p : figures) {
    // The first literal is wrapped in std::string because p.key is a bare pointer, and two
    // character pointers cannot be joined with +.
    h += std::string("<tr data-key=\"") + p.key + "\"><td>" + MarkupEscape(p.name) + "</td><td class=\"value\">" +
         MarkupEscape(p.value) + "</td><td class=\"meaning\">" + MarkupEscape(p.meaning) + "</td></tr>\n";
  }
  h += "</table>\n<h2>Pictures</h2>\n";
  for (const Picture& p : pictures) {
    // The SVG text is placed inline and p.file is not used, so the page shows its pictures without
    // the separate files.
    h += "<figure>\n" + p.svg + "<figcaption>" + MarkupEscape(p.caption) + "</figcaption>\n</figure>\n";
  }
  h += "</main>\n</body>\n</html>\n";
  return h;
}

// The signal measured, as the settings name it.
std::string SignalSetting(const Figures& f) {
  // An empty inputFile stands for the demo signal, here and wherever the page chooses its wording.
  // The texts passed through c_str() are temporaries that live until Format has returned, so they
  // must stay inside this expression.
  return f.inputFile.empty()
             ? Format("the demo signal, %s stereo (tones on the left, a sweep on the right)",
                      SecondsText(f.inputFrames, f.inputRate).c_str())
             : Format("%s: %s, %s, %s", f.inputFile.c_str(), f.inputFormat.c_str(),
                      ChannelsText(f.inputChannels).c_str(), Duration(f.inputFrames, f.inputRate).c_str());
}

}  // namespace

// The file's name is escaped in the lead, which Page inserts as it is. The settings carry the same
// name unescaped, since Page escapes them: escaping it here too would turn & into a visible &amp;.
std::string Html(const Figures& f, const std::vector<Picture>& pictures) {
  const std::string title = Format("Tarvex quality report: up factor %d, %d taps", f.upFactor, f.tapCount);
  const std::string lead =
      std::string("What the effect does to ") +
      (f.inputFile.empty() ? "a signal" : "<b>" + MarkupEscape(f.inputFile) + "</b>") +
      " at these settings, measured by running it as a host does, block by block through the module.";
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"Version", TARVEX_VERSION},
      {"Effect", f.effectName},
      {"Module", f.pluginPath},
      {"Up factor", std::to_string(f.upFactor)},
      {"Filter taps", std::to_string(f.tapCount)},
      {"Host block", Format("%d samples", f.blockLength)},
      {"Signal", SignalSetting(f)},
      {"Part measured", PartText(f)},
      {"Rates", Format("%d Hz in, %d Hz out", f.inputRate, f.outputRate)},
  };
  return Page(title, lead, settings, PageFigures(f), pictures);
}

// Works like Html but with rows of its own instead of PageFigures, since a converter is judged by
// its design and by test tones as well as by the signal. The two pages share Page, SignalSetting
// and the rule that only the lead arrives escaped.
std::string ConverterHtml(const Figures& f, const ConverterFigures& c, const std::vector<Picture>& pictures) {
  const std::string title =
      Format("Tarvex quality report: %d Hz to %d Hz, converter '%s'", f.inputRate, f.outputRate, c.quality.c_str());
  const std::string lead =
      std::string("What the converter (--rate) does to ") +
      (f.inputFile.empty() ? "a signal" : "<b>" + MarkupEscape(f.inputFile) + "</b>") +
      " at these settings: its response from its design, and tones and the signal through its own code, as a "
      "conversion runs it.";
  // L / M is the ratio of output to input rate, so 44100 Hz to 48000 Hz reads 160 / 147. The
  // response row halves prototypeRate because the taps describe frequencies only up to half the
  // rate they sample.
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"Version", TARVEX_VERSION},
      {"Converter", c.description},
      {"Preset", c.quality},
      {"Signal", SignalSetting(f)},
      {"Part measured", PartText(f)},
      {"Rates", Format("%d Hz in, %d Hz out (L / M = %d / %d)", f.inputRate, f.outputRate, c.up, c.down)},
      {"Response", Format("from the taps, exact on a grid of %.3g Hz up to %.6g Hz (the Nyquist frequency of the rate "
                          "the polyphase stage's taps sample)",
                          c.gridHz, c.prototypeRate / 2)},
  };
  const ShownConverter shown = ShowConverter(f, c);
  std::vector<PageFigure> figures;
  // The text names fewer lost figures than the one in PageFigures: the response comes from the
  // taps and the tones are separate test signals, so bad samples in the input leave those rows
  // valid.
  if (f.Poisoned()) {
    figures.push_back({f.nonFiniteInput > 0 ? "non_finite_samples" : "non_finite_output_samples", "Samples not finite",
                       NonFiniteText(f),
                       "Samples that are NaN or infinite: each spoils the output for the filter's length and every "
                       "spectrum it falls in, so the levels and the clipping of this signal are not measured."});
  }
  // rejectionDb is a positive number and the text supplies the minus sign, so 100 reads "-100 dB";
  // a negative value would print two signs. The length rule rounds up: 1000 frames at 160 / 147
  // come to 1088.4, hence 1089 frames.
  const PageFigure rows[] = {
      {"passband_error_90_db", "Passband error to 0.90", shown.passband90,
       "The largest deviation from unit gain up to 0.90 of the lower Nyquist frequency, from the converter's taps."},
      {"passband_error_95_db", "Passband error to 0.95", shown.passband95,
       "The same up to 0.95 of the lower Nyquist frequency."},
      {"flat_to", "Flat within ±0.01 dB to", shown.flatTo,
       Format("How far up the gain stays within 0.01 dB of unit gain; the preset holds to %.2f.", c.flatFraction)},
      {"design_worst_db", "Images and aliases, from the design", shown.designWorst,
       Format("The loudest response from the lower Nyquist frequency on, up to the Nyquist frequency of the taps' own "
              "rate: what is left of any image or alias of the input, against the input; the preset holds to -%d dB.",
              c.rejectionDb)},
      {"measured_worst_db", "Images and aliases, tones measured", shown.measuredWorst,
       "Tones near the band's edge (and above it when the rate comes down) through the converter: the loudest "
       "component anywhere in the output besides the tone, against the tone."},
      {"thdn_db", Format("THD+N, %g Hz tone", c.thdnToneHz), shown.thdn,
       "A -3 dBFS tone through the converter: everything else up to the lower Nyquist frequency against the tone."},
      {"dc_gain_db", "Gain at 0 Hz", shown.dcGain, "The level of a constant signal after the converter."},
      {"delay_samples", "Delay of the output", shown.delay,
       "How late the output comes against its input, measured on an impulse through the converter."},
      {"output_frames", "Length of the output", shown.length,
       "A conversion writes exactly ceil(F × L / M) frames for F input frames."},
      {"clipped_samples", "Clipping", shown.clipping,
       "Output samples that an integer file cannot hold: the filter's overshoot can push a loud input past full "
       "scale."},
      {"realtime_factor", "Real-time factor", Format("%.1f", f.realTimeFactor),
       Format("How many times faster than real time the converter ran here (%s at the input rate, one thread).",
              ChannelsText(f.analysedChannels).c_str())},
  };
  // Added after the optional row on non-finite samples, as in PageFigures, so that the warning
  // leads the table.
  figures.insert(figures.end(), std::begin(rows), std::end(rows));
  return Page(title, lead, settings, figures, pictures);
}

}  // namespace report
