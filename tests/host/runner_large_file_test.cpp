// tarvex-run on an input and an output past 2 GiB (the 32-bit build's old limit of file offsets):
// a 4-channel 16-bit WAV of 2 GiB + 32 KiB, made sparse in a temporary folder (silence but for
// three impulses, one of them past 2 GiB), up-sampled with few taps into an 8-bit WAV of the same
// size; its frames and the impulse responses are checked, and both files are deleted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tests/host/runner_harness.h"

namespace {

constexpr int kChannels = 4, kUp = 2, kTaps = 4;
constexpr int64_t kFrames = (int64_t{1} << 28) + 4096;  // × 8 bytes: 2 GiB + 32 KiB
constexpr int64_t kDataOffset = 44;

void Put(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Impulse {
  int64_t frame;
  int channel;
  int16_t value;
};

const Impulse kImpulses[] = {{0, 0, 16384}, {kFrames / 2, 1, -8192}, {kFrames - 10, 3, 24576}};

bool MakeSparseInput(const std::string& path) {
  const int64_t data = kFrames * kChannels * 2;
  std::vector<uint8_t> header(kDataOffset, 0);
  std::memcpy(&header[0], "RIFF", 4);
  Put(header, 4, static_cast<uint32_t>(36 + data), 4);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  Put(header, 16, 16, 4);
  Put(header, 20, 1, 2);  // PCM
  Put(header, 22, kChannels, 2);
  Put(header, 24, 8000, 4);
  Put(header, 28, 8000 * kChannels * 2, 4);
  Put(header, 32, kChannels * 2, 2);
  Put(header, 34, 16, 2);
  std::memcpy(&header[36], "data", 4);
  Put(header, 40, static_cast<uint32_t>(data), 4);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
            ftruncate(fd, kDataOffset + data) == 0;
  for (const Impulse& i : kImpulses) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(i.value), static_cast<uint8_t>(static_cast<uint16_t>(i.value) >> 8)};
    ok = ok && pwrite(fd, bytes, 2, kDataOffset + (i.frame * kChannels + i.channel) * 2) == 2;
  }
  return close(fd) == 0 && ok;
}

TEST(RunnerLargeFile, InputAndOutputPastTwoGibibytes) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), out = folder.Path("out.wav");
  ASSERT_TRUE(MakeSparseInput(in));
  const RunResult run = RunTarvex({"--taps", std::to_string(kTaps), "--block", "65536", "--bits", "8", in, out});
  std::remove(in.c_str());
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_NE(std::string::npos, run.out.find("clipped: none")) << run.out;

  SF_INFO info{};
  SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, info.format);
  EXPECT_EQ(kChannels, info.channels);
  EXPECT_EQ(kUp * kFrames, info.frames);
  // Around each impulse, the taps × L × its value at 8 bits; silence a little later.
  const std::vector<double> taps = DesignedTaps(kUp, kTaps);
  for (const Impulse& i : kImpulses) {
    const int64_t at = i.frame * kUp;
    int32_t frames[(kTaps + 4) * kChannels];
    ASSERT_EQ(at, sf_seek(file, at, SEEK_SET));
    const int64_t n = std::min<int64_t>(kTaps + 4, info.frames - at);
    ASSERT_EQ(n, sf_readf_int(file, frames, n));
    for (int64_t j = 0; j < n; ++j) {
      for (int c = 0; c < kChannels; ++c) {
        const double y = c == i.channel && j < kTaps ? kUp * taps[static_cast<size_t>(j)] * (i.value / 32768.0) : 0.0;
        const int64_t want = static_cast<int64_t>(std::nearbyint(y * 128.0));
        EXPECT_EQ(want, frames[j * kChannels + c] / (1 << 24)) << "output frame " << at + j << " channel " << c;
      }
    }
  }
  sf_close(file);
}

}  // namespace
