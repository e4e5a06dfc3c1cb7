// tarvex-run --report DIR: the figures in report.json against the same figures computed here
// from the taps that DesignLowpass designs (a direct DTFT sum in long double on a fine grid, and
// the demo's tones through that response), the pictures' form, the folder's contents, and the
// failures (exit status 1 or 2, one line, nothing written).
//
// ReportDefaults runs at the plug-in's initial settings; ReportSettings needs other up factors
// and tap counts set through SetParameter, so it holds only with the plug-in's parameter code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <sndfile.h>
#include <sys/stat.h>

#include "tests/host/runner_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Every "key": number (or null, read as NaN) of a flat JSON object.
std::map<std::string, double> ReadFigures(const std::string& path) {
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, double> figures;
  const std::regex field("\"([a-z_0-9]+)\": (null|-?[0-9][0-9.eE+-]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), field); it != std::sregex_iterator(); ++it) {
    const std::string value = (*it)[2];
    figures[(*it)[1]] = value == "null" ? NAN : std::stod(value);
  }
  return figures;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// |H(f)| of the taps, f in cycles per output sample: Σ taps[n]·z^n with z = e^(−2πif), the powers
// by repeated multiplication in long double (relative drift about N × 2^-64).
long double Magnitude(const std::vector<double>& taps, long double f) {
  const long double wr = std::cos(2.0L * kPi * f), wi = -std::sin(2.0L * kPi * f);
  long double zr = 1.0L, zi = 0.0L, re = 0.0L, im = 0.0L;
  for (double t : taps) {
    re += t * zr;
    im += t * zi;
    const long double r = zr * wr - zi * wi;
    zi = zr * wi + zi * wr;
    zr = r;
  }
  return std::sqrt(re * re + im * im);
}

long double Db(long double ratio) { return 20.0L * std::log10(ratio); }

// A frame of a 48 kHz signal as the report prints its time ("0.257 s").
std::string SecondsText(int64_t frame) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", frame / 48000.0);
  return text;
}

// Largest and smallest |H| in dB relative to 0 Hz over [from, to]: both ends and a grid of 256
// points per 1/N between them.
void BandExtremes(const std::vector<double>& taps, long double from, long double to, long double& lo, long double& hi) {
  const long double dc = Magnitude(taps, 0.0L);
  const long double step = 1.0L / (256.0L * taps.size());
  const long count = static_cast<long>(std::ceil((to - from) / step));
  lo = INFINITY;
  hi = -INFINITY;
  for (long i = 0; i <= count; ++i) {
    const long double f = i == count ? to : from + i * step;
    const long double db = Db(Magnitude(taps, f) / dc);
    lo = std::min(lo, db);
    hi = std::max(hi, db);
  }
}

struct ReportCase {
  const char* name;
  int upFactor, tapCount;
};

std::ostream& operator<<(std::ostream& out, const ReportCase& c) { return out << c.name; }

// Every figure on the page (a row with data-key) shows report.json's value for that key, to the
// decimals the page prints; an infinite or unmeasured figure (null) is printed as words.
void CheckPageFigures(const std::string& page, std::map<std::string, double>& fig, int extraRows = 0) {
  const std::regex row("<tr data-key=\"([a-z_0-9]+)\"><td>[^<]*</td><td class=\"value\">([^<]*)</td>");
  int rows = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it) {
    ++rows;
    const std::string key = (*it)[1], shown = (*it)[2];
    SCOPED_TRACE(key + ": " + shown);
    ASSERT_EQ(1u, fig.count(key)) << "a figure of report.json";
    std::smatch number;
    if (!std::isfinite(fig[key])) {
      EXPECT_FALSE(std::regex_search(shown, number, std::regex("^-?[0-9]"))) << "words, not a number";
      continue;
    }
    ASSERT_TRUE(std::regex_search(shown, number, std::regex("^-?[0-9]+(\\.([0-9]+))?")));
    const int decimals = static_cast<int>(number[2].length());
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.*f", decimals, fig[key]);
    EXPECT_EQ(std::string(expected), number[0].str());
  }
  EXPECT_EQ(8 + extraRows, rows)
      << "ripple, image attenuation, image rejection, loudest image, clipping, delay of the output, gain "
         "at 0 Hz, real-time factor";
}

// The runner's figures against these computed from the designed taps.
void CheckReport(const ReportCase& c) {
  ScratchFolder scratch;
  const std::string dir = scratch.Path("report");
  const RunResult run =
      RunTarvex({"--up", std::to_string(c.upFactor), "--taps", std::to_string(c.tapCount), "--report", dir});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_EQ("", run.err);
  std::vector<std::string> files = {"report",
                                    "report/impulse.svg",
                                    "report/magnitude.svg",
                                    "report/passband.svg",
                                    "report/report.html",
                                    "report/report.json",
                                    "report/report.txt",
                                    "report/spectra.svg"};
  if (c.upFactor > 4) files.push_back("report/spectra-near.svg");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, scratch.Listing()) << "the report's files and no temporary folder";
  EXPECT_EQ(run.out, ReadText(dir + "/report.txt")) << "report.txt is the table printed";

  std::map<std::string, double> fig = ReadFigures(dir + "/report.json");
  const int L = c.upFactor, N = c.tapCount;
  EXPECT_EQ(L, fig["up_factor"]);
  EXPECT_EQ(N, fig["taps"]);
  EXPECT_EQ(48000, fig["input_rate_hz"]);
  EXPECT_EQ(48000.0 * L, fig["output_rate_hz"]);

  const std::vector<double> taps = DesignedTaps(L, N);
  // The effect's impulse response is up factor × the taps, one product each: it ends where the
  // last non-zero tap is and is exactly as symmetric as the design.
  size_t length = taps.size();
  while (length > 0 && taps[length - 1] == 0.0) --length;
  EXPECT_EQ(static_cast<double>(length), fig["impulse_response_length"]);
  EXPECT_LE(fig["symmetry_deviation"], 1e-12);
  EXPECT_NEAR((N - 1) / 2.0, fig["group_delay_samples"], 1e-9 * N) << "linear phase: delay (N - 1) / 2";
  // A conversion drops the first ⌊(N − 1) / 2⌋ outputs: an even N leaves half a sample.
  EXPECT_NEAR(N % 2 == 0 ? 0.5 : 0.0, fig["output_delay_samples"], 1e-9 * N) << "the aligned output's delay";

  long double sum = 0.0L;
  for (double t : taps) sum += t;
  EXPECT_NEAR(static_cast<double>(Db(std::fabs(sum))), fig["dc_gain_db"], 1e-9);

  // The runner reads its bands from an FFT grid of at least 64 points per 1/N, plus their ends;
  // the grid here is 4 times finer. A grid point lies at most step / 2 from a lobe's top, where
  // the lobe of an N-tap response has fallen by about (π·N·step / 2)² / 6 of its height:
  // 1e-4 (0.001 dB) at 64 points per 1/N; the tolerance allows five times that.
  const double tolerance = 0.005;
  const long double edge = 0.45L / L, imageFrom = 0.55L / L, imageTo = std::min(0.5L, 1.45L / L);
  EXPECT_NEAR(static_cast<double>(edge), fig["passband_edge"], 1e-15);
  EXPECT_NEAR(static_cast<double>(imageFrom), fig["image_band_from"], 1e-15);
  EXPECT_NEAR(static_cast<double>(imageTo), fig["image_band_to"], 1e-15);
  long double lo, hi;
  BandExtremes(taps, 0.0L, edge, lo, hi);
  EXPECT_NEAR(static_cast<double>(hi - lo), fig["passband_ripple_db"], tolerance) << "passband ripple";
  BandExtremes(taps, imageFrom, imageTo, lo, hi);
  EXPECT_NEAR(static_cast<double>(-hi), fig["image_attenuation_db"], tolerance) << "first image band attenuation";
  BandExtremes(taps, 0.5L / L, 0.5L, lo, hi);
  EXPECT_NEAR(static_cast<double>(-hi), fig["images_attenuation_db"], tolerance) << "every band above 1 / 2L";

  // The demo's left channel: tones of 0.3, 0.2 and 0.1 at 440, 1000 and 5000 Hz. Zero stuffing
  // puts a copy of each tone f at every k × 48 kHz ± f; the output carries each copy g with
  // amplitude a·|H(g)|. What lies above 24 kHz is image. The fades at both ends of the demo
  // spread the tones a little: 0.05 dB allows for that.
  long double signal = 0.0L, image = 0.0L;
  const long double outputRate = 48000.0L * L;
  for (const auto& [a, f] : {std::pair<long double, long double>{0.3L, 440.0L}, {0.2L, 1000.0L}, {0.1L, 5000.0L}}) {
    signal += a * a * std::pow(Magnitude(taps, f / outputRate), 2.0L);
    for (int k = 1; k <= L / 2; ++k) {
      for (const long double g : {k * 48000.0L - f, k * 48000.0L + f}) {
        if (g < outputRate / 2) image += a * a * std::pow(Magnitude(taps, g / outputRate), 2.0L);
      }
    }
  }
  EXPECT_NEAR(static_cast<double>(10.0L * std::log10(signal / image)), fig["image_rejection_tones_db"], 0.05)
      << "image rejection of the demo's tones";
  EXPECT_TRUE(std::isfinite(fig["image_rejection_sweep_db"]) && fig["image_rejection_sweep_db"] > 0);
  EXPECT_TRUE(std::isfinite(fig["image_rejection_db"]) && fig["image_rejection_db"] > 0);
  EXPECT_EQ(192000, fig["demo_frames"]);
  EXPECT_TRUE(std::isfinite(fig["output_samples_per_second"]) && fig["output_samples_per_second"] > 0);
  EXPECT_TRUE(std::isfinite(fig["realtime_factor"]) && fig["realtime_factor"] > 0);

  // The table names the figures it prints.
  for (const char* words :
       {"passband ripple", "image band attenuation", "group delay", "image rejection", "throughput"}) {
    EXPECT_NE(std::string::npos, run.out.find(words)) << words << " in\n" << run.out;
  }

  // The pictures: whole SVG documents with a curve per series, every point inside the canvas; the
  // same pictures inline in the page.
  const std::string page = ReadText(dir + "/report.html");
  for (const char* name : {"magnitude.svg", "passband.svg", "impulse.svg", "spectra.svg"}) {
    SCOPED_TRACE(name);
    const std::string svg = ReadText(dir + "/" + name);
    EXPECT_EQ(0u, svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0));
    ASSERT_GE(svg.size(), 7u);
    EXPECT_EQ("</svg>\n", svg.substr(svg.size() - 7));
    EXPECT_NE(std::string::npos, page.find(svg)) << "the picture is in report.html";
    const bool impulse = std::string(name) == "impulse.svg";
    if (!impulse) {
      EXPECT_NE(std::string::npos, svg.find("Nyquist"));
    }
    int curves = 0;
    for (size_t at = svg.find(" class=\"curve\""); at != std::string::npos; at = svg.find(" class=\"curve\"", at + 1)) {
      ++curves;
      const size_t open = svg.find("points=\"", at), close = svg.find('"', open + 8);
      ASSERT_TRUE(open != std::string::npos && close != std::string::npos && close < svg.find('>', at));
      std::istringstream points(svg.substr(open + 8, close - open - 8));
      double x, y;
      char comma;
      int count = 0;
      while (points >> x >> comma >> y) {
        ++count;
        ASSERT_TRUE(comma == ',' && x >= 0 && x <= 860 && y >= 0 && y <= 440) << x << comma << y;
      }
      // A response of N taps: its N points, or one or two per pixel column when denser; a spectrum
      // at least a point per column of the input's band.
      EXPECT_GT(count, impulse ? std::min(N, 100) - 1 : 40) << "a curve, not a stub";
    }
    EXPECT_EQ(std::string(name) == "spectra.svg" ? 2 : 1, curves) << "input and output spectra; one response";
  }
  CheckPageFigures(page, fig);
}

class ReportDefaults : public ::testing::TestWithParam<ReportCase> {};
class ReportSettings : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportDefaults, FiguresMatchTheDesignedTaps) { CheckReport(GetParam()); }
TEST_P(ReportSettings, FiguresMatchTheDesignedTaps) { CheckReport(GetParam()); }

auto CaseName = [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Initial, ReportDefaults, ::testing::Values(ReportCase{"up2_taps16", 2, 16}), CaseName);
INSTANTIATE_TEST_SUITE_P(Set, ReportSettings,
                         ::testing::Values(ReportCase{"up4_taps64", 4, 64}, ReportCase{"up3_taps31", 3, 31},
                                           ReportCase{"up8_taps101", 8, 101}, ReportCase{"up2_taps1024", 2, 1024}),
                         CaseName);

// A report into a folder that already holds files replaces its own and keeps the rest.
TEST(ReportFolder, ExistingFolderKeepsOtherFilesAndGetsNewReport) {
  ScratchFolder scratch;
  const std::string dir = scratch.Path("docs");
  fs::create_directory(dir);
  WriteBytes(dir + "/keep.md", {'k'});
  WriteBytes(dir + "/report.txt", {'o', 'l', 'd'});
  const RunResult run = RunTarvex({"--block", "100", "--report", dir});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_EQ(
      (std::vector<std::string>{"docs", "docs/impulse.svg", "docs/keep.md", "docs/magnitude.svg", "docs/passband.svg",
                                "docs/report.html", "docs/report.json", "docs/report.txt", "docs/spectra.svg"}),
      scratch.Listing());
  EXPECT_EQ(std::vector<uint8_t>{'k'}, ReadBytes(dir + "/keep.md"));
  EXPECT_EQ(run.out, ReadText(dir + "/report.txt"));
  EXPECT_EQ(100, ReadFigures(dir + "/report.json")["block"]);
}

// A new report replaces an earlier one as a whole: a picture the new settings do not draw goes
// with the old files, and nothing of the old report stays beside the new one.
TEST(ReportSettingsFolder, NewReportReplacesTheOldOneWhole) {
  ScratchFolder scratch;
  const std::string dir = scratch.Path("r");
  ASSERT_EQ(0, RunTarvex({"--up", "8", "--taps", "64", "--report", dir}).status);
  ASSERT_TRUE(FileExists(dir + "/spectra-near.svg")) << "drawn above up factor 4";
  WriteBytes(dir + "/notes.md", {'n'});
  const RunResult run = RunTarvex({"--up", "2", "--taps", "16", "--report", dir});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_EQ((std::vector<std::string>{"r", "r/impulse.svg", "r/magnitude.svg", "r/notes.md", "r/passband.svg",
                                      "r/report.html", "r/report.json", "r/report.txt", "r/spectra.svg"}),
            scratch.Listing());
  EXPECT_EQ(2, ReadFigures(dir + "/report.json")["up_factor"]);
  EXPECT_NE(std::string::npos, ReadText(dir + "/report.html").find("up factor 2, 16 taps"));
}

// When one file of the old report cannot be replaced (here a folder has its name), nothing of the
// old report changes: exit 2, every old file as it was, no temporary folder left.
TEST(ReportFolder, OldReportUnchangedWhenOneFileCannotBeReplaced) {
  ScratchFolder scratch;
  const std::string dir = scratch.Path("r");
  ASSERT_EQ(0, RunTarvex({"--block", "100", "--report", dir}).status);
  fs::remove(dir + "/impulse.svg");
  fs::create_directory(dir + "/impulse.svg");
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) before[entry.path().string()] = ReadText(entry.path().string());
  }
  const std::vector<std::string> listing = scratch.Listing();
  const RunResult run = RunTarvex({"--block", "200", "--report", dir});
  ExpectRefusal(run, "impulse.svg", kRunFailure);
  EXPECT_EQ(listing, scratch.Listing()) << "no file added or removed, no temporary folder";
  for (const auto& [path, text] : before) EXPECT_EQ(text, ReadText(path)) << path;
}

// The temporary folder's name does not grow with DIR's: a DIR of the longest name (255 bytes)
// and one whose path is nearly the longest the system takes both get their report.
TEST(ReportFolder, LongestNamesWork) {
  ScratchFolder scratch;
  const std::string longName = scratch.Path(std::string(255, 'n'));
  std::string deep = scratch.path;
  while (deep.size() + 201 + 4 < 4095) {
    deep += "/" + std::string(200, 'd');
    ASSERT_TRUE(fs::create_directory(deep)) << deep.size();
  }
  deep += "/" + std::string(4094 - deep.size() - 1, 'r');
  ASSERT_EQ(4094u, deep.size());
  const fs::path home = fs::current_path();
  for (const std::string& dir : {longName, deep}) {
    SCOPED_TRACE(dir.size());
    const RunResult run = RunTarvex({"--report", dir});
    ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
    // Again, over the report just written.
    const RunResult again = RunTarvex({"--block", "100", "--report", dir});
    ASSERT_TRUE(again.exited && again.status == 0) << again.Describe();
    // The files' own paths may be longer than a path can be: read them from DIR's folder.
    const size_t slash = dir.rfind('/');
    fs::current_path(dir.substr(0, slash));
    const std::string name = dir.substr(slash + 1);
    EXPECT_TRUE(FileExists(name + "/report.html"));
    EXPECT_EQ(100, ReadFigures(name + "/report.json")["block"]);
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(".")) entries += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(0u, entries) << "no temporary folder beside DIR";
    fs::current_path(home);
  }
}

// --report DIR IN: the report on the user's own file. A short file is measured whole: its peaks
// and clipped samples equal those of the convolution computed here (a square wave near full scale
// overshoots), and its image rejection that of its tone through the designed response. A file
// longer than the report analyses is measured in excerpts spread over it, which the page names.
struct FileCase {
  const char* name;
  int rate;
  double seconds;
  bool whole;
  size_t excerpts;
};

std::ostream& operator<<(std::ostream& out, const FileCase& c) { return out << c.name; }

class ReportFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReportFile, FiguresOfTheFileAndThePartMeasured) {
  const FileCase& c = GetParam();
  ScratchFolder scratch;
  // Left: a 1 kHz tone of amplitude 0.5 with 0.1 s fades; right: a square wave of 0.98 with a
  // period of 160 samples.
  constexpr int kSquarePeriod = 160;
  Sound sound;
  sound.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
  sound.rate = c.rate;
  sound.channels = 2;
  sound.frames = static_cast<int64_t>(c.seconds * c.rate);
  for (int64_t i = 0; i < sound.frames; ++i) {
    const double t = static_cast<double>(i) / c.rate;
    const double fade = std::min({1.0, t / 0.1, (c.seconds - t) / 0.1});
    sound.samples.push_back(0.5 * fade * std::sin(2.0 * M_PI * 1000.0 * t));
    sound.samples.push_back(i % kSquarePeriod < kSquarePeriod / 2 ? 0.98 : -0.98);
  }
  const std::string in = scratch.Path("in.wav"), dir = scratch.Path("report");
  ASSERT_TRUE(WriteSound(in, sound));
  const RunResult run = RunTarvex({"--up", "2", "--taps", "16", "--report", dir, in});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  std::map<std::string, double> fig = ReadFigures(dir + "/report.json");
  const std::string json = ReadText(dir + "/report.json"), page = ReadText(dir + "/report.html");
  EXPECT_NE(std::string::npos, json.find("\"signal\": \"file\""));
  EXPECT_NE(std::string::npos, json.find("\"input_file\": \"" + in + "\""));
  EXPECT_EQ(c.rate, fig["input_rate_hz"]);
  EXPECT_EQ(2, fig["input_channels"]);
  EXPECT_EQ(static_cast<double>(sound.frames), fig["input_frames"]);
  EXPECT_EQ(c.excerpts, fig["analysed_excerpts"]);
  EXPECT_EQ(c.whole, json.find("\"analysed_whole\": true") != std::string::npos);
  EXPECT_NE(std::string::npos, page.find(in)) << "the page names the file";
  EXPECT_NE(std::string::npos, page.find(c.whole ? "all of it" : std::to_string(c.excerpts) + " excerpts of"))
      << "the page says which part was measured";
  CheckPageFigures(page, fig);

  const std::vector<double> taps = DesignedTaps(2, 16);
  const auto H = [&](double hz) { return Magnitude(taps, hz / (2.0L * c.rate)); };
  if (c.whole) {
    // Peaks and clipping over the whole output, from the convolution here. Its values lie far
    // from full scale but where the square wave overshoots: a sample within 1e-9 of 1.0 would
    // make the count depend on rounding, and there is none.
    long double inPeak = 0.0L, outPeak = 0.0L;
    int64_t clipped = 0;
    for (int ch = 0; ch < 2; ++ch) {
      const std::vector<double> x = sound.Channel(ch);
      for (double v : x) inPeak = std::max<long double>(inPeak, std::fabs(v));
      std::vector<double> padded = x;
      padded.resize(x.size() + taps.size(), 0.0);  // the filter's tail after the last edge
      for (long double v : Upsample(padded, 2, taps).value) {
        outPeak = std::max(outPeak, std::fabs(v));
        ASSERT_GT(std::fabs(std::fabs(v) - 1.0L), 1e-9L);
        clipped += std::fabs(v) > 1.0L;
      }
    }
    EXPECT_GT(clipped, 0) << "the square wave's overshoot";
    EXPECT_EQ(static_cast<double>(clipped), fig["clipped_samples"]);
    EXPECT_NEAR(static_cast<double>(Db(inPeak)), fig["input_peak_dbfs"], 1e-9);
    EXPECT_NEAR(static_cast<double>(Db(outPeak)), fig["output_peak_dbfs"], 1e-9);
  } else {
    // Excerpts of excerpt_frames, in order, inside the file, spread over it: the first in its
    // first sixth, the last in its last.
    const std::regex list("\"excerpt_starts\": \\[([0-9, ]*)\\]");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(json, m, list));
    std::vector<double> starts;
    std::istringstream items(m[1].str());
    for (std::string item; std::getline(items, item, ',');) starts.push_back(std::stod(item));
    ASSERT_EQ(c.excerpts, starts.size());
    const double frames = static_cast<double>(sound.frames), length = fig["excerpt_frames"];
    EXPECT_GE(length * starts.size(), 8 * 8192.0) << "enough for the spectra";
    EXPECT_LE(length * starts.size(), 60.0 * c.rate) << "at most 60 s";
    for (size_t i = 0; i < starts.size(); ++i) {
      EXPECT_TRUE(starts[i] >= 0 && starts[i] + length <= frames) << starts[i];
      if (i > 0) {
        EXPECT_GE(starts[i], starts[i - 1] + length) << "excerpts apart";
      }
    }
    EXPECT_LT(starts.front(), frames / starts.size());
    EXPECT_GT(starts.back() + length, frames * (starts.size() - 1) / starts.size());
    // The square wave never reaches full scale inside the excerpts' steady parts... it does
    // overshoot at every edge, and every excerpt holds edges.
    EXPECT_GT(fig["clipped_samples"], 0);
  }
  // The image rejection of the file: the tone and its copy at the rate − 1 kHz, and the square
  // wave's lines (its DFT over one period: odd multiples of rate / 160, none at the Nyquist
  // frequency) and their copies. Energy below the input's Nyquist frequency over the energy
  // above it, as the runner sums it.
  long double below = 0.25L / 2 * std::pow(H(1000.0), 2.0L), above = 0.25L / 2 * std::pow(H(c.rate - 1000.0), 2.0L);
  for (int k = 1; k < kSquarePeriod / 2; ++k) {
    long double re = 0.0L, im = 0.0L;
    for (int n = 0; n < kSquarePeriod; ++n) {
      const long double v = n < kSquarePeriod / 2 ? 0.98L : -0.98L;
      re += v * std::cos(2.0L * kPi * k * n / kSquarePeriod) / kSquarePeriod;
      im -= v * std::sin(2.0L * kPi * k * n / kSquarePeriod) / kSquarePeriod;
    }
    const long double power = 2.0L * (re * re + im * im), hz = static_cast<long double>(k) * c.rate / kSquarePeriod;
    below += power * std::pow(H(static_cast<double>(hz)), 2.0L);
    above += power * std::pow(H(static_cast<double>(c.rate - hz)), 2.0L);
  }
  EXPECT_NEAR(static_cast<double>(10.0L * std::log10(below / above)), fig["image_rejection_db"], 0.1)
      << "image rejection of the file";
}

INSTANTIATE_TEST_SUITE_P(Files, ReportFile,
                         ::testing::Values(FileCase{"short_whole", 44100, 3.0, true, 1},
                                           FileCase{"long_in_excerpts", 8000, 70.0, false, 6}),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// The input's path is printed whole, however long (the table's and the page's text is not cut at
// a fixed buffer's size).
TEST(ReportFileName, LongPathPrintedWhole) {
  ScratchFolder scratch;
  std::string folder = scratch.path;
  for (int i = 0; i < 3; ++i) {
    folder += "/" + std::string(200, static_cast<char>('a' + i));
    ASSERT_TRUE(fs::create_directory(folder));
  }
  const std::string in = folder + "/" + std::string(200, 'n') + ".wav", dir = scratch.Path("r");
  ASSERT_GT(in.size(), 800u);
  Sound sound;
  sound.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  sound.rate = 48000;
  sound.channels = 1;
  sound.frames = 48000;
  for (int64_t i = 0; i < sound.frames; ++i) sound.samples.push_back(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / 48000));
  ASSERT_TRUE(WriteSound(in, sound));
  const RunResult run = RunTarvex({"--report", dir, in});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_NE(std::string::npos, run.out.find("  " + in + ", 1 channel at 48000 Hz")) << run.out;
  EXPECT_NE(std::string::npos, ReadText(dir + "/report.html").find("<td>" + in + ": ")) << "the page's settings";
}

// A file holding NaN or infinite samples: the report names how many and where the first is, in
// the table, the JSON and the page, and shows the figures they spoil (levels, clipping, image
// rejection, loudest image) as not measured instead of as "silence".
struct NonFiniteCase {
  const char* name;
  double value;
  int64_t frame;
  int channel;  // from 1
};

std::ostream& operator<<(std::ostream& out, const NonFiniteCase& c) { return out << c.name; }

class ReportNonFinite : public ::testing::TestWithParam<NonFiniteCase> {};

TEST_P(ReportNonFinite, NamedAndTheSpoiledFiguresNotMeasured) {
  const NonFiniteCase& c = GetParam();
  ScratchFolder scratch;
  Sound sound;
  sound.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  sound.rate = 48000;
  sound.channels = 2;
  sound.frames = 48000;
  for (int64_t i = 0; i < sound.frames; ++i) {
    for (int ch = 0; ch < 2; ++ch)
      sound.samples.push_back(0.5 * std::sin(2.0 * M_PI * (1000.0 + 500 * ch) * i / 48000));
  }
  sound.samples[static_cast<size_t>(c.frame * 2 + c.channel - 1)] = c.value;
  const std::string in = scratch.Path("in.wav"), dir = scratch.Path("report");
  ASSERT_TRUE(WriteSound(in, sound));
  const RunResult run = RunTarvex({"--report", dir, in});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  std::map<std::string, double> fig = ReadFigures(dir + "/report.json");
  EXPECT_EQ(1, fig["non_finite_samples"]);
  EXPECT_EQ(static_cast<double>(c.frame), fig["non_finite_first_frame"]);
  EXPECT_EQ(c.channel, fig["non_finite_first_channel"]);
  EXPECT_GT(fig["non_finite_output_samples"], 0) << "the filter spreads it";
  for (const char* spoiled :
       {"image_rejection_db", "image_peak_dbfs", "input_peak_dbfs", "output_peak_dbfs", "clipped_samples"}) {
    ASSERT_EQ(1u, fig.count(spoiled)) << spoiled;
    EXPECT_TRUE(std::isnan(fig[spoiled])) << spoiled << " is null, not a measurement";
  }
  const std::string where = "the first at " + SecondsText(c.frame) + " (frame " + std::to_string(c.frame) +
                            ") on channel " + std::to_string(c.channel);
  EXPECT_NE(std::string::npos, run.out.find("not finite: 1 input sample NaN or infinite, " + where)) << run.out;
  for (const char* word : {"no measurable image energy", "silence"}) {
    EXPECT_EQ(std::string::npos, run.out.find(word)) << run.out;
  }
  const std::string page = ReadText(dir + "/report.html");
  EXPECT_NE(std::string::npos, page.find(where));
  CheckPageFigures(page, fig, 1);
  // The spectra are still drawn, from the segments free of them.
  EXPECT_NE(std::string::npos, ReadText(dir + "/spectra.svg").find(" class=\"curve\""));
}

INSTANTIATE_TEST_SUITE_P(Samples, ReportNonFinite,
                         ::testing::Values(NonFiniteCase{"one_nan", NAN, 12345, 1},
                                           NonFiniteCase{"one_infinity_on_channel_2", -INFINITY, 30000, 2}),
                         [](const ::testing::TestParamInfo<NonFiniteCase>& info) {
                           return std::string(info.param.name);
                         });

// --report DIR -r HZ [IN]: the converter that conversion would use. Its form and the output's
// length are those of the conversion itself (its summary's converter line, the frames it writes),
// the preset's promises hold on the figures from its design, tones through it leave no more than
// the design's loudest image or alias, and its output has no delay.
struct ConverterCase {
  const char* name;
  int inRate;  // the signal's: the demo's 48000 Hz, or a file's
  const char* rate;
  const char* quality;
  bool file;
};

std::ostream& operator<<(std::ostream& out, const ConverterCase& c) { return out << c.name; }

// A "key": "text" field of report.json.
std::string JsonText(const std::string& json, const std::string& key) {
  std::smatch m;
  const std::regex field("\"" + key + "\": \"([^\"]*)\"");
  return std::regex_search(json, m, field) ? m[1].str() : "(none)";
}

class ReportConverter : public ::testing::TestWithParam<ConverterCase> {};

TEST_P(ReportConverter, FiguresOfTheConversionItWouldRun) {
  const ConverterCase& c = GetParam();
  ScratchFolder scratch;
  const std::string in = scratch.Path("in.wav"), out = scratch.Path("out.wav"), dir = scratch.Path("report");
  std::vector<std::string> signal = {"--demo"};
  if (c.file) {
    Sound sound;
    sound.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    sound.rate = c.inRate;
    sound.channels = 2;
    sound.frames = c.inRate * 3 + 17;
    for (int64_t i = 0; i < sound.frames; ++i) {
      for (int ch = 0; ch < 2; ++ch)
        sound.samples.push_back(0.5 * std::sin(2.0 * M_PI * (440.0 + 660 * ch) * i / c.inRate));
    }
    ASSERT_TRUE(WriteSound(in, sound));
    signal = {in};
  }
  std::vector<std::string> args = {"-r", c.rate, "-Q", c.quality, "--report", dir};
  if (c.file) args.push_back(in);
  const RunResult run = RunTarvex(args, false);
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_EQ("", run.err);
  std::vector<std::string> files = {"report",
                                    "report/magnitude.svg",
                                    "report/passband.svg",
                                    "report/report.html",
                                    "report/report.json",
                                    "report/report.txt",
                                    "report/spectra.svg"};
  if (c.file) files.insert(files.begin(), "in.wav");
  EXPECT_EQ(files, scratch.Listing()) << "the converter's pictures, no impulse response";
  EXPECT_EQ(run.out, ReadText(dir + "/report.txt"));
  const std::string json = ReadText(dir + "/report.json");
  std::map<std::string, double> fig = ReadFigures(dir + "/report.json");

  // The conversion itself at the same settings.
  std::vector<std::string> convert = {"-r", c.rate, "-Q", c.quality};
  convert.insert(convert.end(), signal.begin(), signal.end());
  convert.push_back(out);
  const RunResult converted = RunTarvex(convert, false);
  ASSERT_TRUE(converted.exited && converted.status == 0) << converted.Describe();
  EXPECT_NE(std::string::npos, converted.err.find("  converter: " + JsonText(json, "converter") + "\n"))
      << JsonText(json, "converter") << " in\n"
      << converted.err;
  Sound written;
  ASSERT_TRUE(ReadSound(out, written));
  EXPECT_EQ(static_cast<double>(written.frames), fig["output_frames"]) << "exactly the frames it writes";
  EXPECT_EQ(static_cast<double>(written.rate), fig["output_rate_hz"]);
  EXPECT_EQ(0.0, fig["delay_samples"]) << "no delay";

  EXPECT_NEAR(0.0, fig["dc_gain_db"], 0.01);
  if (fig["up"] == fig["down"]) {
    EXPECT_EQ(0, fig["stages"]) << "equal rates: a copy";
    EXPECT_TRUE(std::isnan(fig["design_worst_db"])) << "nothing to reject";
    EXPECT_EQ(0.0, fig["passband_error_95_db"]);
  } else {
    // What the summary promises, held by the design and by the tones through the converter.
    EXPECT_GE(fig["flat_to"], fig["preset_flat_fraction"]);
    EXPECT_LE(fig["design_worst_db"], -fig["preset_rejection_db"]);
    EXPECT_LE(fig["measured_worst_db"], -fig["preset_rejection_db"]);
    EXPECT_LE(fig["measured_worst_db"], fig["design_worst_db"] + 1.0)
        << "a tone leaves no more than the loudest response beyond the band";
    EXPECT_LE(fig["thdn_db"], -fig["preset_rejection_db"] + 30.0);
    EXPECT_GE(fig["design_worst_hz"], fig["lower_nyquist_hz"]);
  }
  const std::string page = ReadText(dir + "/report.html");
  EXPECT_NE(std::string::npos, page.find(JsonText(json, "converter"))) << "the page names the converter";
  CheckPageFigures(page, fig, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, ReportConverter,
    ::testing::Values(ConverterCase{"demo_48k_to_44k1_high", 48000, "44.1k", "high", false},
                      ConverterCase{"file_44k1_to_48k_low", 44100, "48k", "low", true},
                      ConverterCase{"file_44k1_to_96k_max", 44100, "96k", "max", true},
                      ConverterCase{"file_96k_to_44k1_medium", 96000, "44.1k", "medium", true},
                      ConverterCase{"demo_48k_to_96k_medium_transforms_alone", 48000, "96k", "medium", false},
                      ConverterCase{"file_equal_rates", 44100, "44100", "high", true}),
    [](const ::testing::TestParamInfo<ConverterCase>& info) { return std::string(info.param.name); });

struct ReportFailure {
  const char* name;
  std::vector<std::string> args;  // DIR/ is replaced by the scratch folder
  const char* mention;
  int status = kRunFailure;  // kUsageError for the command line's own refusals
};

std::ostream& operator<<(std::ostream& out, const ReportFailure& c) { return out << c.name; }

void CheckFailure(const ReportFailure& c) {
  ScratchFolder scratch;
  WriteBytes(scratch.Path("file"), {'x'});
  fs::create_directory(scratch.Path("kept"));
  ASSERT_EQ(0, mkfifo(scratch.Path("fifo").c_str(), 0644));
  RunRefused(scratch, c.args, c.mention, c.status);
}

class ReportFailures : public ::testing::TestWithParam<ReportFailure> {};
class ReportSettingsFailures : public ::testing::TestWithParam<ReportFailure> {};

TEST_P(ReportFailures, ExitWithTheirStatusAndWriteNothing) { CheckFailure(GetParam()); }
TEST_P(ReportSettingsFailures, ExitWithTheirStatusAndWriteNothing) { CheckFailure(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportFailures,
    ::testing::Values(
        ReportFailure{"target_is_a_file", {"--report", "DIR/file"}, "not a folder"},
        ReportFailure{"parent_missing", {"--report", "DIR/nowhere/report"}, "nowhere"},
        ReportFailure{"with_demo", {"--demo", "--report", "DIR/r"}, "--demo", kUsageError},
        ReportFailure{"with_two_files", {"--report", "DIR/r", "DIR/file", "DIR/out.wav"}, "at most one", kUsageError},
        ReportFailure{"input_not_a_sound", {"--report", "DIR/r", "DIR/file"}, "file"},
        ReportFailure{"input_missing", {"--report", "DIR/r", "DIR/none.wav"}, "none.wav"},
        // The parts measured are spread over the whole input: a stream, whose length comes only at
        // its end, is refused before anything of it is read.
        ReportFailure{"input_standard_input", {"--report", "DIR/r", "-"}, "not standard input", kUsageError},
        ReportFailure{"input_fifo", {"--report", "DIR/r", "DIR/fifo"}, "a stream"},
        ReportFailure{"with_save_state", {"--save-state", "DIR/s", "--report", "DIR/r"}, "--save-state", kUsageError},
        ReportFailure{"empty_name", {"--report="}, "--report", kUsageError},
        ReportFailure{"taps_out_of_range", {"--taps", "0", "--report", "DIR/kept"}, "2 to 16384", kUsageError},
        ReportFailure{"plugin_missing", {"--plugin", "DIR/none.so", "--report", "DIR/kept"}, "none.so"},
        ReportFailure{"rate_filter_too_long", {"-r", "10", "--report", "DIR/r"}, "longer than the converter makes"},
        ReportFailure{"rate_with_taps", {"-r", "48k", "--taps", "64", "--report", "DIR/r"}, "--taps", kUsageError}),
    [](const ::testing::TestParamInfo<ReportFailure>& info) { return std::string(info.param.name); });

// Settings the effect takes but the report cannot serve: a design refused for fewer than 5 taps
// leaves the effect without a filter, and a block that at this up factor would not fit.
INSTANTIATE_TEST_SUITE_P(
    Refused, ReportSettingsFailures,
    ::testing::Values(
        ReportFailure{
            "taps4_design_refused", {"--up", "3", "--taps", "4", "--report", "DIR/r"}, "no filter to measure"},
        ReportFailure{"up200_block65536", {"--up", "200", "--block", "65536", "--report", "DIR/kept"}, "--block"}),
    [](const ::testing::TestParamInfo<ReportFailure>& info) { return std::string(info.param.name); });

}  // namespace
