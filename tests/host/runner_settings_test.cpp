// tarvex-run configuring the effect as a host does: other up factors and tap counts through
// SetParameter (confirmed by GetParameter and the output pin), and the 12-byte saved state
// through SaveState/LoadState with the runner holding the host's side of requests 13 and 14.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>

#include "tests/host/runner_harness.h"

namespace {

// The three numbers become --up, --taps and --block. The name becomes the suffix of the test's
// name, so it has to be unique in the list and hold only letters, digits and underscores.
struct SettingsCase {
  const char* name;
  int upFactor, tapCount, block;
};

// Lets googletest print a failing parameter by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const SettingsCase& c) { return out << c.name; }

// The two channels differ on purpose: a sine on the left, and on the right a constant -0.1 with a
// 0.9 pulse every 17 frames. Swapped or mixed channels therefore cannot match the reference.
// Samples are interleaved, and the 64-bit float format keeps the input file from adding
// quantisation error.
std::string MakeStereoDouble(const ScratchFolder& folder, int frames) {
  Sound s;
  s.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
  s.rate = 8000;
  s.channels = 2;
  s.frames = frames;
  for (int i = 0; i < frames; ++i) {
    s.samples.push_back(0.5 * std::sin(0.3 * i));
    s.samples.push_back(i % 17 == 0 ? 0.9 : -0.1);
  }
  const std::string path = folder.Path("in.wav");
  // EXPECT, because an ASSERT can only be used in a function returning void.
  EXPECT_TRUE(WriteSound(path, s));
  return path;
}

class RunnerSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(RunnerSettings, OutputIsTheConvolutionForTheseSettings) {
  const SettingsCase& c = GetParam();
  ScratchFolder folder;
  const std::string in = MakeStereoDouble(folder, 400), out = folder.Path("out.wav");
  const RunResult run = RunTarvex({"--up", std::to_string(c.upFactor), "--taps", std::to_string(c.tapCount), "--block",
                                   std::to_string(c.block), "--no-align", in, out});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  // Below 5 taps the effect designs no filter and writes silence: the run says so, and only then.
  EXPECT_EQ(c.tapCount < 5, run.err.find("designs no filter below 5 taps") != std::string::npos) << run.err;
  Sound input, output;
  ASSERT_TRUE(ReadSound(in, input));
  ASSERT_TRUE(ReadSound(out, output));
  EXPECT_EQ(c.upFactor * input.rate, output.rate);
  // Channel and frame counts are asserted, not merely expected, because the loops below index by
  // them. With factor 3, 400 input frames must give 1200.
  ASSERT_EQ(2, output.channels);
  ASSERT_EQ(c.upFactor * input.frames, output.frames);
  // The reference is computed in the test from the same settings. The 4-tap case takes this path
  // too, so its silent output is also compared sample by sample.
  const std::vector<double> taps = DesignedTaps(c.upFactor, c.tapCount);
  for (int ch = 0; ch < 2; ++ch) {
    const Reference r = Upsample(input.Channel(ch), c.upFactor, taps);
    const std::vector<double> y = output.Channel(ch);
    for (size_t m = 0; m < y.size(); ++m) {
      // The tolerance is worked out for each sample from the reference and the tap count, as the
      // output need not equal the reference bit for bit.
      const long double bound = DoubleBound(r, m, c.tapCount);
      // An ASSERT here ends the test at the first bad sample instead of reporting thousands.
      ASSERT_LE(std::fabs(y[m] - r.value[m]), bound) << "channel " << ch << " output frame " << m << ": got " << y[m];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RunnerSettings,
    ::testing::Values(SettingsCase{"up3_taps31_block100", 3, 31, 100}, SettingsCase{"up4_taps64_block512", 4, 64, 512},
                      SettingsCase{"up5_taps5_block7", 5, 5, 7}, SettingsCase{"up8_taps101_block333", 8, 101, 333},
                      SettingsCase{"up2_taps33_block64", 2, 33, 64},
                      SettingsCase{"up3_taps4_design_refused_block50", 3, 4, 50},
                      SettingsCase{"up200_taps16_block3", 200, 16, 3},
                      SettingsCase{"up2_taps16384_block512", 2, 16384, 512}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// Builds the expected state: three 32-bit integers, least significant byte first whatever the
// machine's byte order. 500 becomes F4 01 00 00 and -1 becomes FF FF FF FF; the unsigned cast
// keeps the shift of a negative value well defined.
std::vector<uint8_t> StateBytes(int32_t up, int32_t taps, int32_t conversion) {
  std::vector<uint8_t> bytes;
  for (int32_t v : {up, taps, conversion}) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  return bytes;
}

TEST(RunnerState, SaveStateWritesTheTwelveBytesOfTheInitialSettings) {
  ScratchFolder folder;
  const std::string in = MakeStereoDouble(folder, 100);
  const RunResult run =
      RunTarvex({"--quality", "low", "--save-state", folder.Path("s.state"), in, folder.Path("out.wav")});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_EQ(StateBytes(2, 16, 0), ReadBytes(folder.Path("s.state")));
}

TEST(RunnerState, LoadStateRestoresWhatSaveStateWrote) {
  ScratchFolder folder;
  const std::string in = MakeStereoDouble(folder, 300);
  const RunResult saved = RunTarvex({"--up", "4", "--taps", "32", "--block", "64", "--save-state",
                                     folder.Path("s.state"), in, folder.Path("first.wav")});
  ASSERT_TRUE(saved.exited && saved.status == 0) << saved.Describe();
  // Checked before loading, so that a save and a load wrong in the same way cannot cancel out.
  ASSERT_EQ(StateBytes(4, 32, 0), ReadBytes(folder.Path("s.state")));

  // Neither --up nor --taps is given, so 4 and 32 can only come from the state. The block size is
  // no part of the state and is repeated to keep the runs alike.
  const RunResult loaded =
      RunTarvex({"--load-state", folder.Path("s.state"), "--block", "64", in, folder.Path("second.wav")});
  ASSERT_TRUE(loaded.exited && loaded.status == 0) << loaded.Describe();
  EXPECT_NE(std::string::npos, loaded.err.find("up factor 4, 32 taps")) << loaded.err;
  Sound first, second;
  ASSERT_TRUE(ReadSound(folder.Path("first.wav"), first));
  ASSERT_TRUE(ReadSound(folder.Path("second.wav"), second));
  EXPECT_EQ(32000, second.rate);
  EXPECT_EQ(first.frames, second.frames);
  EXPECT_TRUE(first.samples == second.samples) << "the loaded settings give the same output bit for bit";

  // Options given with the state win over it.
  const RunResult overridden =
      RunTarvex({"--load-state", folder.Path("s.state"), "--up", "3", in, folder.Path("third.wav")});
  ASSERT_TRUE(overridden.exited && overridden.status == 0) << overridden.Describe();
  EXPECT_NE(std::string::npos, overridden.err.find("up factor 3, 32 taps")) << overridden.err;
}

// LoadState takes any stored up factor; the runner refuses one outside its own range.
TEST(RunnerState, LoadedValuesOutsideTheRangesAreRefused) {
  struct Hostile {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* mention;
  };
  // The factor 1 case looks for the longer text because a bare "1" could match almost any message.
  const Hostile cases[] = {{"up factor 500", StateBytes(500, 16, 0), "500"},
                           {"up factor 1", StateBytes(1, 16, 0), "up factor 1"},
                           {"up factor -1", StateBytes(-1, 16, 0), "-1"}};
  for (const Hostile& h : cases) {
    SCOPED_TRACE(h.name);
    // A new folder for each case, so an out.wav seen at the end cannot come from an earlier one.
    ScratchFolder folder;
    const std::string in = MakeStereoDouble(folder, 50);
    WriteBytes(folder.Path("s.state"), h.bytes);
    const RunResult run = RunTarvex({"--load-state", folder.Path("s.state"), in, folder.Path("out.wav")});
    // A run killed by a signal fails here, so it cannot pass for a refusal with status 2.
    ASSERT_TRUE(run.exited) << run.Describe();
    EXPECT_EQ(2, run.status) << run.Describe();
    EXPECT_NE(std::string::npos, run.err.find(h.mention)) << run.err;
    EXPECT_FALSE(FileExists(folder.Path("out.wav")));
  }
}

// A stored tap count outside the settings' range is loaded as the settings' rule gives it, and
// the run goes on with that count.
TEST(RunnerState, LoadedTapCountsOutsideTheRangeComeIntoIt) {
  struct Damaged {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* mention;
  };
  // The two ends are treated differently: 1000000000 comes down to 16384, while 0 becomes 16,
  // which is no lower limit, since the settings cases above run with 4 and 5 taps.
  const Damaged cases[] = {{"tap count 0", StateBytes(2, 0, 0), "up factor 2, 16 taps"},
                           {"tap count 1e9", StateBytes(2, 1000000000, 0), "up factor 2, 16384 taps"}};
  for (const Damaged& d : cases) {
    SCOPED_TRACE(d.name);
    ScratchFolder folder;
    const std::string in = MakeStereoDouble(folder, 50);
    WriteBytes(folder.Path("s.state"), d.bytes);
    const RunResult run = RunTarvex({"--load-state", folder.Path("s.state"), in, folder.Path("out.wav")});
    ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
    EXPECT_NE(std::string::npos, run.err.find(d.mention)) << run.err;
    EXPECT_TRUE(FileExists(folder.Path("out.wav")));
  }
}

}  // namespace
