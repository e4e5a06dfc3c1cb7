// tarvex-run --rate: integer and fractional ratios (the effect at up factor L, every M-th output
// kept), the frame rule ceil(F × L / M) with the output aligned and not, every kept sample equal
// bit for bit to the --up L output it is taken from, and the rates refused with the nearest ones
// that can be reached; and the default alignment, which keeps a burst at the input's very end
// at every quality preset.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>

#include "tests/host/runner_harness.h"

namespace {

// Stereo noise with a tone, 64-bit floats (the runner's double output stays bit for bit in f64).
std::string MakeInput(const ScratchFolder& folder, int rate, int64_t frames, const std::string& name = "in.wav") {
  Sound s;
  s.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
  s.rate = rate;
  s.channels = 2;
  s.frames = frames;
  uint32_t seed = 7;
  for (int64_t i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    s.samples.push_back(0.5 * std::sin(0.02 * static_cast<double>(i)));
    s.samples.push_back(static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
  }
  const std::string path = folder.Path(name);
  EXPECT_TRUE(WriteSound(path, s));
  return path;
}

Sound Convert(const std::vector<std::string>& settings, const std::string& in, const std::string& out,
              RunResult* result = nullptr) {
  std::vector<std::string> args = settings;
  args.insert(args.end(), {in, out});
  const RunResult run = RunTarvex(args);
  EXPECT_TRUE(run.exited && run.status == 0) << run.Describe();
  if (result != nullptr) *result = run;
  Sound s;
  EXPECT_TRUE(ReadSound(out, s)) << out;
  return s;
}

struct RateCase {
  const char* name;
  int inputRate, outputRate;
  int64_t frames;
  int up, every;  // L and M of outputRate / inputRate in lowest terms
};

std::ostream& operator<<(std::ostream& out, const RateCase& c) { return out << c.name; }

class RunnerRate : public ::testing::TestWithParam<RateCase> {};

// Every kept frame j is the --up L output at j × M, the same bits; the output holds
// ceil(F × L / M) frames, aligned or not.
TEST_P(RunnerRate, KeepsEveryMthOutputOfTheUpFactorsStream) {
  const RateCase& c = GetParam();
  ScratchFolder folder;
  const std::string in = MakeInput(folder, c.inputRate, c.frames);
  const int64_t expectedFrames = (c.frames * c.up + c.every - 1) / c.every;
  for (const char* align : {"--align", "--no-align"}) {
    SCOPED_TRACE(align);
    RunResult run;
    const std::vector<std::string> common = {align, "--bits", "f64", "--block", "100"};
    std::vector<std::string> byRate = common;
    byRate.insert(byRate.end(), {"--rate", std::to_string(c.outputRate)});
    const Sound y = Convert(byRate, in, folder.Path("rate.wav"), &run);
    std::vector<std::string> byUp = common;
    byUp.insert(byUp.end(), {"--up", std::to_string(c.up)});
    const Sound u = Convert(byUp, in, folder.Path("up.wav"));
    EXPECT_EQ(c.outputRate, y.rate);
    ASSERT_EQ(expectedFrames, y.frames) << "ceil(F x L / M)";
    ASSERT_EQ(int64_t{c.up} * c.frames, u.frames);
    for (int64_t j = 0; j < y.frames; ++j) {
      for (int ch = 0; ch < 2; ++ch) {
        const double kept = y.samples[static_cast<size_t>(j * 2 + ch)];
        const double source = u.samples[static_cast<size_t>(j * c.every * 2 + ch)];
        ASSERT_EQ(0, std::memcmp(&kept, &source, sizeof kept)) << "frame " << j << " channel " << ch;
      }
    }
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find(std::to_string(expectedFrames) + " frames")) << run.err;
    if (c.every > 1) {
      const std::string line = "up factor " + std::to_string(c.up) + " and every " + std::to_string(c.every);
      EXPECT_NE(std::string::npos, run.err.find(line)) << run.err;
      EXPECT_NE(std::string::npos, run.err.find(std::to_string(c.every) + " times the outputs kept")) << run.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ratios, RunnerRate,
                         ::testing::Values(RateCase{"cd_to_dat", 44100, 48000, 1000, 160, 147},
                                           RateCase{"dat_to_88k2", 48000, 88200, 333, 147, 80},
                                           RateCase{"one_frame", 44100, 48000, 1, 160, 147},
                                           RateCase{"three_halves", 8000, 12000, 101, 3, 2},
                                           RateCase{"whole_multiple", 8000, 24000, 101, 3, 1}),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// The conversion people use most: 44.1 kHz to 48 kHz at the default quality, against --up 160
// on the same input, bit for bit, aligned, in the input's own 16-bit encoding.
TEST(RunnerRate, CdToDatEqualsUpFactor160BitForBit) {
  ScratchFolder folder;
  std::string log;
  const std::string in = folder.Path("in44k.wav");
  ASSERT_TRUE(RunProgram({TARVEX_SOX_PATH, "-n", "-r", "44100", "-c", "2", "-b", "16", in, "synth", "0.25", "sine",
                          "1000", "pinknoise", "gain", "-3"},
                         &log))
      << log;
  Sound x;
  ASSERT_TRUE(ReadSound(in, x));
  const Sound y = Convert({"-r", "48000"}, in, folder.Path("out.wav"));
  const Sound u = Convert({"--up", "160"}, in, folder.Path("up.wav"));
  EXPECT_EQ(48000, y.rate);
  EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_PCM_16, y.format);
  ASSERT_EQ((x.frames * 160 + 146) / 147, y.frames);
  for (int64_t j = 0; j < y.frames; ++j) {
    for (int ch = 0; ch < 2; ++ch) {
      ASSERT_EQ(u.samples[static_cast<size_t>(j * 147 * 2 + ch)], y.samples[static_cast<size_t>(j * 2 + ch)])
          << "frame " << j << " channel " << ch;
    }
  }
}

// A 1 kHz burst in the last 4 ms of an 8 kHz input: in the default (aligned) output it is all
// there, where it was, at every preset and for a fractional ratio too; --no-align loses most of
// it past the output's end.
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
    const Sound y = Convert(c.args, in, folder.Path("out.wav"));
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
  const Sound raw = Convert({"--no-align"}, in, folder.Path("raw.wav"));
  double kept = 0.0;
  for (double v : raw.samples) kept += v * v * 0.5;
  EXPECT_LT(kept, 0.5 * energy) << "the host's raw stream ends before the burst's response does";
}

struct RefusedRate {
  const char* name;
  int inputRate;
  const char* rate;
  std::vector<const char*> mentions;
};

TEST(RunnerRate, UnreachableRatesAreUsageErrorsNamingReachableOnes) {
  const RefusedRate cases[] = {
      {"below", 48000, "44100", {"below IN's rate of 48000 Hz", "raises rates only"}},
      {"the same", 44100, "44.1k", {"IN's own rate", "44325 Hz (the nearest it reaches)"}},
      {"fraction past 200", 44100, "96000", {"320 / 147", "above 200", "95900 Hz and 96040 Hz", "through 88200 Hz"}},
      {"fraction past 200 from 11025 Hz", 11025, "48000", {"640 / 147", "through 44100 Hz"}},
      {"multiple past 200", 8000, "1608000", {"201 / 1", "1600000 Hz"}},
      {"one rate near", 44100, "44101", {"the nearest rate reached is 44325 Hz"}},
      {"kHz without its k", 44100, "48", {"from 44325 Hz", "up to 8820000 Hz", "did you mean 48k (48000 Hz)?"}},
      {"the highest reached below 2^31", 20000000, "8000", {"up to 2140000000 Hz", "raises rates only, from"}},
      {"nothing reached from 2^31 - 1", 2147483647, "48000", {"no rate it reaches from IN's is within 2147483647 Hz"}},
  };
  for (const RefusedRate& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string in = MakeInput(folder, c.inputRate, 100);
    const RunResult run = RunTarvex({"-r", c.rate, in, folder.Path("out.wav")});
    for (const char* mention : c.mentions) ExpectRefusal(run, mention, kUsageError);
    EXPECT_EQ(std::string::npos, run.err.find(" 0 Hz")) << run.err;
    EXPECT_FALSE(FileExists(folder.Path("out.wav")));
  }
}

}  // namespace
