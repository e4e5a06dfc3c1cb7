// tarvex-run on an input and an output past 2 GiB (the 32-bit build's old limit of file offsets):
// a 4-channel 64-bit float WAV of 2 GiB + 32 KiB, made sparse in a temporary folder (silence but
// for three impulses, one of them past 2 GiB), up-sampled by 2 with 4 taps into a 32-bit integer
// WAV of the same size (the fewest samples that make both files pass 2 GiB); its frames and the
// impulse responses are checked, and both files are deleted. And WAVs whose data size says
// "unknown" (ffmpeg's 0xFFFFFFFF, sox's 0x7FFFF000) carrying more than it, streamed or as a
// sparse file, read to their end: up-sampled into 16-bit AU on a pipe that counts the bytes.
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
constexpr int64_t kFrames = (int64_t{1} << 26) + 1024;  // × 32 bytes: 2 GiB + 32 KiB
constexpr int64_t kDataOffset = 44;

void Put(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Impulse {
  int64_t frame;
  int channel;
  double value;
};

const Impulse kImpulses[] = {{0, 0, 0.5}, {kFrames / 2, 1, -0.25}, {kFrames - 10, 3, 0.75}};

bool MakeSparseInput(const std::string& path) {
  const int64_t data = kFrames * kChannels * 8;
  std::vector<uint8_t> header(kDataOffset, 0);
  std::memcpy(&header[0], "RIFF", 4);
  Put(header, 4, static_cast<uint32_t>(36 + data), 4);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  Put(header, 16, 16, 4);
  Put(header, 20, 3, 2);  // IEEE float
  Put(header, 22, kChannels, 2);
  Put(header, 24, 8000, 4);
  Put(header, 28, 8000 * kChannels * 8, 4);
  Put(header, 32, kChannels * 8, 2);
  Put(header, 34, 64, 2);
  std::memcpy(&header[36], "data", 4);
  Put(header, 40, static_cast<uint32_t>(data), 4);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
            ftruncate(fd, kDataOffset + data) == 0;
  for (const Impulse& i : kImpulses) {
    // Little-endian IEEE double, as the machine holds it.
    ok = ok && pwrite(fd, &i.value, 8, kDataOffset + (i.frame * kChannels + i.channel) * 8) == 8;
  }
  return close(fd) == 0 && ok;
}

TEST(RunnerLargeFile, InputAndOutputPastTwoGibibytes) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), out = folder.Path("out.wav");
  ASSERT_TRUE(MakeSparseInput(in));
  const RunResult run =
      RunTarvex({"--taps", std::to_string(kTaps), "--no-align", "--block", "65536", "--bits", "32", in, out});
  std::remove(in.c_str());
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_NE(std::string::npos, run.err.find("clipped: none")) << run.err;

  SF_INFO info{};
  SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_PCM_32, info.format);
  EXPECT_EQ(kChannels, info.channels);
  EXPECT_EQ(kUp * kFrames, info.frames);
  // Around each impulse, L × the taps × its value rounded at 32 bits; silence a little later.
  const std::vector<double> taps = DesignedTaps(kUp, kTaps);
  for (const Impulse& i : kImpulses) {
    const int64_t at = i.frame * kUp;
    int32_t frames[(kTaps + 4) * kChannels];
    ASSERT_EQ(at, sf_seek(file, at, SEEK_SET));
    const int64_t n = std::min<int64_t>(kTaps + 4, info.frames - at);
    ASSERT_EQ(n, sf_readf_int(file, frames, n));
    for (int64_t j = 0; j < n; ++j) {
      for (int c = 0; c < kChannels; ++c) {
        const double y = c == i.channel && j < kTaps ? kUp * (taps[static_cast<size_t>(j)] * i.value) : 0.0;
        const int64_t want = static_cast<int64_t>(std::nearbyint(std::ldexp(y, 31)));
        EXPECT_EQ(want, frames[j * kChannels + c]) << "output frame " << at + j << " channel " << c;
      }
    }
  }
  sf_close(file);
}

// An 8-channel 64-bit float WAV header at 8000 Hz whose RIFF and data sizes say `declared`.
std::vector<uint8_t> StreamedHeader(uint32_t declared) {
  std::vector<uint8_t> header(kDataOffset, 0);
  std::memcpy(&header[0], "RIFF", 4);
  Put(header, 4, declared, 4);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  Put(header, 16, 16, 4);
  Put(header, 20, 3, 2);  // IEEE float
  Put(header, 22, 8, 2);
  Put(header, 24, 8000, 4);
  Put(header, 28, 8000 * 64, 4);
  Put(header, 32, 64, 2);
  Put(header, 34, 64, 2);
  std::memcpy(&header[36], "data", 4);
  Put(header, 40, declared, 4);
  return header;
}

struct UnknownLengthCase {
  const char* name;
  uint32_t declared;
  int64_t frames;  // carried: 64 bytes each
  bool stream;
};

std::ostream& operator<<(std::ostream& out, const UnknownLengthCase& c) { return out << c.name; }

class RunnerUnknownLength : public ::testing::TestWithParam<UnknownLengthCase> {};

TEST_P(RunnerUnknownLength, IsReadPastWhatTheSizeFieldHolds) {
  const UnknownLengthCase& c = GetParam();
  ScratchFolder folder;
  const std::string header = folder.Path("header.wav"), in = folder.Path("in.wav"), log = folder.Path("log");
  WriteBytes(header, StreamedHeader(c.declared));
  // Silence, and an impulse on channel 0 a hundred frames before the end.
  const int64_t impulseAt = c.frames - 100;
  const double value = 0.5;
  const std::string module = TARVEX_MODULE_PATH;  // none where the runner computes the effect itself
  const std::string tarvex = "'" + std::string(TARVEX_RUN_PATH) + "'" +
                             (module.empty() ? "" : " --plugin '" + module + "'") +
                             " --taps 5 --block 65536 -u 2 -b 16 ";
  std::string command;
  if (c.stream) {
    WriteBytes(folder.Path("impulse"), std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&value),
                                                            reinterpret_cast<const uint8_t*>(&value) + 8));
    command = "{ cat '" + header + "'; head -c " + std::to_string(impulseAt * 64) + " /dev/zero; cat '" +
              folder.Path("impulse") + "'; head -c " + std::to_string((c.frames - impulseAt) * 64 - 8) +
              " /dev/zero; } | " + tarvex + "- -t au -";
  } else {
    const int fd = open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> bytes = StreamedHeader(c.declared);
    ASSERT_EQ(kDataOffset, pwrite(fd, bytes.data(), bytes.size(), 0));
    ASSERT_EQ(0, ftruncate(fd, kDataOffset + c.frames * 64));
    ASSERT_EQ(8, pwrite(fd, &value, 8, kDataOffset + impulseAt * 64));
    ASSERT_EQ(0, close(fd));
    command = tarvex + "'" + in + "' -t au -";
  }
  // The AU stream's bytes counted, and the last 64 KiB kept.
  const std::string tail = folder.Path("tail");
  command += " 2> '" + log + "' | tee >(tail -c 65536 > '" + tail + "') | wc -c";
  std::string count;
  const bool ran = RunProgram({"/bin/bash", "-o", "pipefail", "-c", command}, &count);
  std::remove(in.c_str());
  const std::vector<uint8_t> summary = ReadBytes(log);
  const std::string text(summary.begin(), summary.end());
  ASSERT_TRUE(ran) << text;
  EXPECT_NE(std::string::npos, text.find(" " + std::to_string(c.frames) + " frames")) << text;
  const int64_t samples = 2 * c.frames * 8 * 2;
  EXPECT_LE(samples, std::stoll(count)) << "every output frame sent";
  // The impulse's response, 200 of the last 4096 output frames from the end.
  const std::vector<uint8_t> last = ReadBytes(tail);
  ASSERT_EQ(65536u, last.size());
  bool heard = false;
  for (const uint8_t byte : last) heard = heard || byte != 0;
  EXPECT_TRUE(heard) << "the impulse past the size field's reach";
}

INSTANTIATE_TEST_SUITE_P(
    Headers, RunnerUnknownLength,
    ::testing::Values(UnknownLengthCase{"stream_ffmpeg_past_4_gib", 0xFFFFFFFFu, (int64_t{1} << 26) + 1024, true},
                      UnknownLengthCase{"stream_sox_past_2_gib", 0x7FFFF000u, (int64_t{1} << 25) + 1024, true},
                      UnknownLengthCase{"sparse_file_ffmpeg_past_4_gib", 0xFFFFFFFFu, (int64_t{1} << 26) + 1024,
                                        false}),
    [](const ::testing::TestParamInfo<UnknownLengthCase>& info) { return std::string(info.param.name); });

}  // namespace
