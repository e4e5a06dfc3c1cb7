// tarvex-run --threads: each channel's effect object on a thread of its own gives the samples that
// one thread gives, bit for bit, whatever the number of threads (fewer threads than channels,
// one per channel, more than the channels, and the default), on a six-channel file whose last
// block is a partial one. Samples are compared, not files: a float WAV's peak chunk carries the
// time it was written.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <regex>

#include "tests/host/runner_harness.h"

namespace {

TEST(RunnerThreads, EveryNumberOfThreadsWritesTheBytesOfOne) {
  ScratchFolder folder;
  Sound s;
  s.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
  s.rate = 48000;
  s.channels = 6;
  s.frames = 24037;  // 240 blocks of 100 and a partial one
  uint32_t seed = 777;
  for (int64_t i = 0; i < s.frames; ++i) {
    for (int c = 0; c < s.channels; ++c) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
      s.samples.push_back(0.4 * std::sin(0.001 * static_cast<double>((c + 1) * i)) + 0.3 * noise);
    }
  }
  const std::string in = folder.Path("six.wav");
  ASSERT_TRUE(WriteSound(in, s));

  const std::vector<std::string> settings = {"--up", "3", "--taps", "101", "--block", "100"};
  auto run = [&](const std::vector<std::string>& threads, const std::string& name, const std::string& shown) {
    std::vector<std::string> args = settings;
    args.insert(args.end(), threads.begin(), threads.end());
    args.push_back(in);
    args.push_back(folder.Path(name));
    const RunResult result = RunTarvex(args);
    EXPECT_TRUE(result.exited && result.status == 0) << result.Describe();
    std::smatch match;
    EXPECT_TRUE(std::regex_search(result.err, match, std::regex("threads: +([0-9]+)\n"))) << result.err;
    if (!shown.empty() && match.size() > 1) {
      EXPECT_EQ(shown, match[1].str()) << "threads reported for " << name;
    }
    Sound out;
    EXPECT_TRUE(ReadSound(folder.Path(name), out)) << name;
    return out;
  };

  const Sound one = run({"--threads", "1"}, "one.wav", "1");
  ASSERT_EQ(6, one.channels);
  ASSERT_EQ(3 * s.frames, one.frames);
  ASSERT_EQ(one.samples.size(), static_cast<size_t>(one.frames * one.channels));

  struct Case {
    std::vector<std::string> args;
    const char* name;
    const char* shown;  // empty: as many as the processors, at most 6
  };
  const Case cases[] = {{{"--threads", "2"}, "two.wav", "2"},
                        {{"--threads=4"}, "four.wav", "4"},
                        {{"--threads", "6"}, "six-threads.wav", "6"},
                        {{"--threads", "64"}, "capped.wav", "6"},
                        {{}, "default.wav", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sound got = run(c.args, c.name, c.shown);
    EXPECT_EQ(one.format, got.format);
    EXPECT_EQ(one.rate, got.rate);
    ASSERT_EQ(one.samples.size(), got.samples.size());
    for (size_t i = 0; i < one.samples.size(); ++i) {
      ASSERT_EQ(0, std::memcmp(&one.samples[i], &got.samples[i], sizeof(double)))
          << "frame " << i / 6 << ", channel " << i % 6 << " differs from one thread's";
    }
  }
}

}  // namespace
