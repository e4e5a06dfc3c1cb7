// tarvex-run --rate: the converter's own filter for any pair of rates, down, up, rational, whole
// and equal. Its output is the signal-processing layer's ResampleRun on the same input, computed
// here through dsp/resample.h, bit for bit, in ceil(F x L / M) frames; the same bytes at every
// --threads; TPDF dither by default to 16 bits and plain rounding with --no-dither; the options of
// the plug-in refused with it. And the default alignment of --up, which keeps a burst at the
// input's very end at every quality preset (and --rate's zero delay does too).
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>

#include "dsp/resample.h"
#include "tests/host/runner_harness.h"

namespace {

// Stereo noise with a tone, 64-bit floats (the runner's double output stays bit for bit in f64).
Sound TestInput(int rate, int64_t frames, double level = 0.5) {
  Sound s;
  s.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
  s.rate = rate;
  s.channels = 2;
  s.frames = frames;
  uint32_t seed = 7;
  for (int64_t i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    s.samples.push_back(level * std::sin(0.02 * static_cast<double>(i)));
    s.samples.push_back(level * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5));
  }
  return s;
}

std::string MakeInput(const ScratchFolder& folder, const Sound& s, const std::string& name = "in.wav") {
  const std::string path = folder.Path(name);
  EXPECT_TRUE(WriteSound(path, s));
  return path;
}

RunResult Convert(std::vector<std::string> args, const std::string& in, const std::string& out) {
  args.insert(args.end(), {in, out});
  const RunResult run = RunTarvex(args);
  EXPECT_TRUE(run.exited && run.status == 0) << run.Describe();
  return run;
}

// The layer's converter on each channel of x, the whole output in one call.
std::vector<std::vector<double>> Resampled(const Sound& x, int outRate, int32_t quality) {
  ResamplePlan* plan = nullptr;
  EXPECT_EQ(DSP_OK, CreateResamplePlan(&plan, x.rate, outRate, quality));
  int64_t length = 0;
  EXPECT_EQ(DSP_OK, ResampleOutputLength(plan, x.frames, &length));
  std::vector<std::vector<double>> y(static_cast<size_t>(x.channels), std::vector<double>(static_cast<size_t>(length)));
  std::vector<double> work(
      static_cast<size_t>(std::max<int64_t>(0, ResampleWorkSize(plan, static_cast<int32_t>(length)))));
  for (int c = 0; c < x.channels && length > 0; ++c) {
    const std::vector<double> in = x.Channel(c);
    EXPECT_EQ(DSP_OK, ResampleRun(plan, in.data(), 0, x.frames, x.frames, 0, static_cast<int32_t>(length),
                                  y[static_cast<size_t>(c)].data(), work.empty() ? nullptr : work.data(),
                                  static_cast<int64_t>(work.size())));
  }
  FreeResamplePlan(plan);
  return y;
}

struct RateCase {
  const char* name;
  int inputRate, outputRate;
  int64_t frames;
  const char* quality;
  int32_t preset;
  int up, down;  // L and M of outputRate / inputRate in lowest terms
};

std::ostream& operator<<(std::ostream& out, const RateCase& c) { return out << c.name; }

class RunnerRate : public ::testing::TestWithParam<RateCase> {};

// The output is the layer's, bit for bit, in ceil(F x L / M) frames at the new rate, and the
// summary names the converter with its L / M.
TEST_P(RunnerRate, IsTheConvertersOutputBitForBit) {
  const RateCase& c = GetParam();
  ScratchFolder folder;
  const Sound x = TestInput(c.inputRate, c.frames);
  const std::string in = MakeInput(folder, x);
  const RunResult run =
      Convert({"-r", std::to_string(c.outputRate), "-Q", c.quality, "-b", "f64"}, in, folder.Path("out.wav"));
  Sound y;
  ASSERT_TRUE(ReadSound(folder.Path("out.wav"), y));
  EXPECT_EQ(c.outputRate, y.rate);
  ASSERT_EQ((c.frames * c.up + c.down - 1) / c.down, y.frames) << "ceil(F x L / M)";
  const std::vector<std::vector<double>> want = Resampled(x, c.outputRate, c.preset);
  for (int ch = 0; ch < 2; ++ch) {
    ASSERT_EQ(static_cast<size_t>(y.frames), want[static_cast<size_t>(ch)].size());
    for (int64_t j = 0; j < y.frames; ++j) {
      const double got = y.samples[static_cast<size_t>(j * 2 + ch)];
      ASSERT_EQ(0, std::memcmp(&got, &want[static_cast<size_t>(ch)][static_cast<size_t>(j)], sizeof got))
          << "frame " << j << " channel " << ch;
    }
  }
  if (c.up == c.down) {
    for (size_t i = 0; i < x.samples.size(); ++i) ASSERT_EQ(x.samples[i], y.samples[i]) << "equal rates copy";
  }
  const std::string line =
      "converter: " + std::string(c.up == c.down ? "equal rates"
                                                 : std::string(c.quality) + ", " + std::to_string(c.up) + " / " +
                                                       std::to_string(c.down));
  EXPECT_NE(std::string::npos, run.err.find(line)) << run.err;
  if (c.up != c.down) {
    // What the preset holds to: flat to a fraction of the lower Nyquist frequency, the rest down.
    const char* const promise[] = {"0.80 of the lower Nyquist frequency", "at least 80 dB down",
                                   "0.85 of the lower Nyquist frequency", "at least 100 dB down",
                                   "0.90 of the lower Nyquist frequency", "at least 130 dB down",
                                   "0.95 of the lower Nyquist frequency", "at least 150 dB down"};
    EXPECT_NE(std::string::npos, run.err.find(promise[2 * c.preset])) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(promise[2 * c.preset + 1])) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(" taps ")) << run.err;
  }
  EXPECT_EQ(std::string::npos, run.err.find("effect:")) << "no plug-in with --rate";
  EXPECT_EQ(std::string::npos, run.err.find("delay:")) << "no delay line with --rate";
  EXPECT_EQ("", run.out);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, RunnerRate,
    ::testing::Values(RateCase{"cd_to_dat", 44100, 48000, 3000, "high", DSP_RESAMPLE_HIGH, 160, 147},
                      RateCase{"dat_to_cd", 48000, 44100, 3000, "high", DSP_RESAMPLE_HIGH, 147, 160},
                      RateCase{"halved", 96000, 48000, 2001, "max", DSP_RESAMPLE_MAX, 1, 2},
                      RateCase{"doubled", 48000, 96000, 1500, "low", DSP_RESAMPLE_LOW, 2, 1},
                      RateCase{"past_the_old_limit", 44100, 96000, 2500, "high", DSP_RESAMPLE_HIGH, 320, 147},
                      RateCase{"from_22k05", 22050, 48000, 1001, "medium", DSP_RESAMPLE_MEDIUM, 320, 147},
                      RateCase{"to_8k", 48000, 8000, 1777, "low", DSP_RESAMPLE_LOW, 1, 6},
                      RateCase{"one_frame", 44100, 48000, 1, "high", DSP_RESAMPLE_HIGH, 160, 147},
                      // Many time slices and reads of the input, against one call over the whole.
                      RateCase{"long_cd_to_dat", 44100, 48000, 150001, "max", DSP_RESAMPLE_MAX, 160, 147},
                      RateCase{"long_to_22k05", 96000, 22050, 200001, "high", DSP_RESAMPLE_HIGH, 147, 640},
                      RateCase{"equal", 44100, 44100, 999, "high", DSP_RESAMPLE_HIGH, 1, 1}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// A file of many time slices: every number of threads writes the bytes of one (16-bit output,
// dithered by default, so the dither's generators are checked too).
TEST(RunnerRate, EveryNumberOfThreadsWritesTheBytesOfOne) {
  ScratchFolder folder;
  const std::string in = MakeInput(folder, TestInput(48000, 200003));
  Convert({"-r", "44100", "-b", "16", "-j", "1"}, in, folder.Path("one.wav"));
  const std::vector<uint8_t> one = ReadBytes(folder.Path("one.wav"));
  ASSERT_GT(one.size(), 44u + 2 * 2 * 180000u);
  for (const char* threads : {"2", "3", "8", "64"}) {
    SCOPED_TRACE(threads);
    const RunResult run = Convert({"-r", "44100", "-b", "16", "-j", threads}, in, folder.Path("many.wav"));
    EXPECT_TRUE(one == ReadBytes(folder.Path("many.wav"))) << "differs from one thread's";
  }
}

// 16-bit output of a converted float input: TPDF dither by default (within 1.5 LSB of the
// converter's value, and not its plain rounding), plain rounding to nearest with --no-dither;
// 24 bits are rounded plainly, and a copy of 16-bit samples at equal rates stays a copy.
TEST(RunnerRate, DithersToSixteenBitsUnlessTold) {
  ScratchFolder folder;
  const Sound x = TestInput(44100, 4000, 0.25);
  const std::string in = MakeInput(folder, x);
  const std::vector<std::vector<double>> y = Resampled(x, 48000, DSP_RESAMPLE_HIGH);
  struct Case {
    std::vector<std::string> args;
    int depth;
    bool dithered;
    const char* summary;
  };
  const Case cases[] = {{{"-b", "16"}, 16, true, ", TPDF dither, rounded"},
                        {{"-b", "16", "--no-dither"}, 16, false, "PCM, rounded"},
                        {{"-b", "24"}, 24, false, "PCM, rounded"},
                        {{"-b", "8", "--dither"}, 8, true, ", TPDF dither, rounded"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 2 ? c.args[2] : c.args[1]);
    std::vector<std::string> args = {"-r", "48000"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = Convert(args, in, folder.Path("out.wav"));
    EXPECT_NE(std::string::npos, run.err.find(c.summary)) << run.err;
    std::vector<int32_t> words;
    int format = 0;
    ASSERT_TRUE(ReadWords(folder.Path("out.wav"), words, format));
    ASSERT_EQ(y[0].size() * 2, words.size());
    const double scale = std::ldexp(1.0, c.depth - 1);
    int64_t off = 0;
    for (size_t i = 0; i < words.size(); ++i) {
      const double value = y[i % 2][i / 2] * scale;
      const double got = static_cast<double>(words[i] >> (32 - c.depth));
      if (got != std::nearbyint(value)) ++off;
      ASSERT_LE(std::fabs(got - value), c.dithered ? 1.5 : 0.5) << "sample " << i;
    }
    if (c.dithered) {
      EXPECT_GT(off, static_cast<int64_t>(words.size()) / 4) << "dither moves many samples off their rounding";
    } else {
      EXPECT_EQ(0, off);
    }
  }
  // Equal rates, 16-bit in and out: the samples themselves.
  const std::string in16 = folder.Path("in16.wav");
  ASSERT_TRUE(RunProgram({TARVEX_RUN_PATH, "-q", "-r", "44100", "-b", "16", "--no-dither", in, in16}));
  const RunResult copy = Convert({"-r", "44100"}, in16, folder.Path("copy.wav"));
  EXPECT_EQ(std::string::npos, copy.err.find("dither")) << copy.err;
  EXPECT_TRUE(ReadBytes(in16) == ReadBytes(folder.Path("copy.wav")));
}

// The plug-in's options set up the plug-in, which --rate does not load: refused, one line each;
// --plugin is ignored.
TEST(RunnerRate, RefusesThePlugInsOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* mention;
  };
  const Case cases[] = {
      {{"-r", "16000", "-T", "64"}, "--taps sets up the plug-in"},
      {{"-r", "16000", "--block", "100"}, "--block sets up the plug-in"},
      {{"-r", "16000", "--no-align"}, "--no-align sets up the plug-in"},
      {{"-r", "16000", "--load-state", "IN/good.wav"}, "--load-state sets up the plug-in"},
      {{"-r", "16000", "--save-state", "OUT/s.bin"}, "--save-state sets up the plug-in"},
      {{"-r", "16000", "--dither", "--no-dither"}, "cannot be combined"},
      {{"-r", "16000", "-u", "2"}, "cannot be combined"},
      // A pair whose filter would pass the converter's longest, and a rate in kHz without its k.
      {{"-r", "1"}, "would take a filter longer than the converter makes"},
      {{"-r", "16"}, "did you mean 16k (16000 Hz)?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mention);
    ScratchFolder folder;
    ASSERT_NO_FATAL_FAILURE(MakeGoodInput(folder, {"-b", "16"}));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"IN/good.wav", "OUT/o.wav"});
    RunRefused(folder, args, c.mention, kUsageError);
  }
  // --plugin says only where the module is: --rate loads none, so a file that is no module does.
  ScratchFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeGoodInput(folder, {"-b", "16"}));
  Convert({"-r", "16000", "--plugin", TARVEX_NOT_A_PLUGIN}, folder.Path("in/good.wav"), folder.Path("out/o.wav"));
}

// The metadata at the new rate: the broadcast time reference and the cue points scaled by L / M
// and rounded to the nearest frame, the string tags kept.
TEST(RunnerRate, ScalesTheMetadataByLOverM) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), out = folder.Path("out.wav");
  typedef SF_BROADCAST_INFO_VAR(256) Broadcast;
  typedef SF_CUES_VAR(2) Cues;
  const uint64_t reference = uint64_t{44100} * 3600 + 7;
  const uint32_t cuePositions[2] = {441, 999};
  {
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.samplerate = 44100;
    info.channels = 2;
    SNDFILE* file = sf_open(in.c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, file);
    Broadcast b{};
    b.time_reference_low = static_cast<uint32_t>(reference);
    b.time_reference_high = static_cast<uint32_t>(reference >> 32);
    sf_command(file, SFC_SET_BROADCAST_INFO, &b, sizeof b);
    Cues cues{};
    cues.cue_count = 2;
    for (uint32_t i = 0; i < 2; ++i) {
      cues.cue_points[i].indx = static_cast<int32_t>(i + 1);
      cues.cue_points[i].position = cuePositions[i];
      cues.cue_points[i].sample_offset = cuePositions[i];
      cues.cue_points[i].fcc_chunk = 0x61746164;  // "data"
    }
    sf_command(file, SFC_SET_CUE, &cues, sizeof cues);
    sf_set_string(file, SF_STR_TITLE, "a title");
    const Sound x = TestInput(44100, 1000, 0.25);
    ASSERT_EQ(1000, sf_writef_double(file, x.samples.data(), 1000));
    sf_close(file);
  }
  const RunResult run = Convert({"-r", "48000"}, in, out);
  EXPECT_NE(std::string::npos, run.err.find("title copied")) << run.err;
  SF_INFO info{};
  SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(nullptr, file);
  Broadcast b{};
  Cues cues{};
  ASSERT_EQ(SF_TRUE, sf_command(file, SFC_GET_BROADCAST_INFO, &b, sizeof b));
  ASSERT_EQ(SF_TRUE, sf_command(file, SFC_GET_CUE, &cues, sizeof cues));
  sf_close(file);
  auto scaled = [](uint64_t v) { return (v * 160 + 147 / 2) / 147; };
  EXPECT_EQ(scaled(reference), (uint64_t{b.time_reference_high} << 32) | b.time_reference_low);
  ASSERT_EQ(2u, cues.cue_count);
  for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(scaled(cuePositions[i]), cues.cue_points[i].position);
}

// A folder of mixed files to one rate in one batch: one already at it passes through, a higher
// one comes down, a lower one goes up, and a lossy input (Ogg Vorbis, MPEG audio where libsndfile
// writes it) gets FLAC, named on its line; every file at the rate, exit 0.
TEST(RunnerRate, ABatchBringsAFolderToOneRate) {
  ScratchFolder folder;
  struct Input {
    const char* name;
    int rate, format, channels;
    const char* output;
  };
  std::vector<Input> inputs = {{"at.wav", 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, "at.wav"},
                               {"high.flac", 96000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, "high.flac"},
                               {"low.aiff", 8000, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 6, "low.aiff"},
                               {"lossy.ogg", 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, "lossy.flac"},
                               {"coded.mp3", 32000, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, "coded.flac"}};
  std::vector<std::string> args = {"-r", "48k"};
  for (auto it = inputs.begin(); it != inputs.end();) {
    Sound s = TestInput(it->rate, it->rate / 10, 0.25);
    s.format = it->format;
    if (it->channels != 2) {
      std::vector<double> samples;
      for (int64_t i = 0; i < s.frames; ++i) {
        for (int c = 0; c < it->channels; ++c) samples.push_back(s.samples[static_cast<size_t>(2 * i + c % 2)]);
      }
      s.samples = samples;
      s.channels = it->channels;
    }
    if (!WriteSound(folder.Path(it->name), s)) {
      ASSERT_EQ(SF_FORMAT_MPEG, it->format & SF_FORMAT_TYPEMASK) << it->name;  // libsndfile without MPEG
      it = inputs.erase(it);
      continue;
    }
    args.push_back(folder.Path(it->name));
    ++it;
  }
  args.push_back(folder.Path("out/"));
  const RunResult run = RunTarvex(args);
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.name);
    Sound y;
    ASSERT_TRUE(ReadSound(folder.Path(std::string("out/") + in.output), y));
    EXPECT_EQ(48000, y.rate);
    EXPECT_EQ(in.channels, y.channels);
    EXPECT_NE(std::string::npos, run.err.find(std::string("out/") + in.output + ": 48000 Hz")) << run.err;
  }
  Sound at, copied;
  ASSERT_TRUE(ReadSound(folder.Path("at.wav"), at));
  ASSERT_TRUE(ReadSound(folder.Path("out/at.wav"), copied));
  EXPECT_TRUE(at.samples == copied.samples) << "a file at the rate passes through";
}

// A 1 kHz burst in the last 4 ms of an 8 kHz input: in the default (aligned) output it is all
// there, where it was, at every preset of the plug-in, and through the converter; --no-align
// loses most of it past the output's end.
TEST(RunnerAlignment, KeepsABurstAtTheVeryEndAtEveryPreset) {
  ScratchFolder folder;
  Sound s;
  s.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
  s.rate = 8000;
  s.channels = 1;
  s.frames = 2000;
  constexpr int kBurst = 32;  // 4 ms
  const double pi = std::acos(-1.0);
  double energy = 0.0, centre = 0.0;
  for (int64_t n = 0; n < s.frames; ++n) {
    const int64_t k = n - (s.frames - kBurst);
    const double v =
        k < 0 ? 0.0
              : 0.8 * std::sin(pi * (k + 0.5) / kBurst) * std::sin(2 * pi * 1000.0 * static_cast<double>(n) / 8000);
    s.samples.push_back(v);
    energy += v * v;
    centre += static_cast<double>(n) * v * v;
  }
  centre /= energy;
  const std::string in = folder.Path("in.wav");
  ASSERT_TRUE(WriteSound(in, s));
  struct Case {
    std::vector<std::string> args;
    double step;  // input frames per output frame
  };
  const Case cases[] = {{{"-Q", "low"}, 0.5},
                        {{"-Q", "medium"}, 0.5},
                        {{"-Q", "high"}, 0.5},
                        {{"-Q", "max"}, 0.5},
                        {{}, 0.5},
                        {{"-Q", "high", "-u", "5"}, 0.2},
                        {{"-r", "12000"}, 2.0 / 3.0}};
  for (const Case& c : cases) {
    const std::string what = c.args.empty() ? "default" : c.args[0] + " " + c.args[1];
    SCOPED_TRACE(what + (c.args.size() > 2 ? " " + c.args[2] + " " + c.args[3] : ""));
    Convert(c.args, in, folder.Path("out.wav"));
    Sound y;
    ASSERT_TRUE(ReadSound(folder.Path("out.wav"), y));
    double got = 0.0, at = 0.0;
    for (size_t m = 0; m < y.samples.size(); ++m) {
      const double v = y.samples[m];
      got += v * v * c.step;
      at += static_cast<double>(m) * c.step * v * v * c.step;
    }
    at /= got;
    // The low preset's 16 taps let part of the burst through as images: more energy, not less.
    EXPECT_GT(got, 0.97 * energy) << "the burst's energy is kept";
    EXPECT_LT(got, 1.10 * energy);
    EXPECT_NEAR(centre, at, 0.5) << "where the input has it";
  }
  Convert({"--no-align"}, in, folder.Path("raw.wav"));
  Sound raw;
  ASSERT_TRUE(ReadSound(folder.Path("raw.wav"), raw));
  double kept = 0.0;
  for (double v : raw.samples) kept += v * v * 0.5;
  EXPECT_LT(kept, 0.5 * energy) << "the host's raw stream ends before the burst's response does";
}

}  // namespace
