// The runner's file reading against broken files: a table of malformed and truncated WAVs that
// must each be refused (exit 2, one line, nothing written), then a fixed-seed run of mutated
// headers and truncations in which every outcome must be either such a refusal or a complete,
// correct-length output; never a crash. Then inputs the fuzzer of the readers found, each of
// which must end so within seconds, as a file or as a stream.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "tests/host/runner_harness.h"

namespace {

class RunnerFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    Sound s;
    s.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    s.rate = 8000;
    s.channels = 2;
    s.frames = 100;
    for (int i = 0; i < 200; ++i) s.samples.push_back(0.5 * std::sin(0.1 * i));
    ASSERT_TRUE(WriteSound(folder.Path("base.wav"), s));
    base = ReadBytes(folder.Path("base.wav"));
    fmt = Find("fmt ");
    data = Find("data");
    ASSERT_GT(fmt, 0u);
    ASSERT_GT(data, fmt);
    std::filesystem::create_directory(folder.Path("out"));
  }
  size_t Find(const char* id) const {
    for (size_t i = 12; i + 4 <= base.size(); ++i) {
      if (std::memcmp(&base[i], id, 4) == 0) return i;
    }
    return 0;
  }
  static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  static void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    for (int i = 0; i < 2 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t> Truncated(size_t length) const {
    return std::vector<uint8_t>(base.begin(),
                                base.begin() + static_cast<std::ptrdiff_t>(std::min(length, base.size())));
  }

  // Runs the runner on bytes; checks the refusal or success contract and returns the status.
  int RunOn(const std::vector<uint8_t>& bytes, const std::string& what, std::vector<std::string> args = {}) {
    const std::string in = folder.Path("m.wav"), out = folder.Path("out/o.wav");
    WriteBytes(in, bytes);
    args.insert(args.end(), {in, out});
    const RunResult run = RunTarvex(args);
    last = run;
    EXPECT_TRUE(run.exited) << what << ": " << run.Describe();
    if (!run.exited) return -1;
    EXPECT_TRUE(run.status == 0 || run.status == 2) << what << ": " << run.Describe();
    std::vector<std::string> listing;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path("out")))
      listing.push_back(e.path().filename());
    if (run.status == 2) {
      EXPECT_EQ(0u, run.err.rfind("tarvex-run: ", 0)) << what << ": " << run.err;
      EXPECT_EQ(run.err.size() - 1, run.err.find('\n')) << what << ": one line: " << run.err;
      EXPECT_TRUE(listing.empty()) << what << ": nothing may be left in the output folder";
    } else if (run.status == 0) {
      // Accepted: the output holds up factor × the frames libsndfile finds in the input.
      Sound input, output;
      EXPECT_TRUE(ReadSound(in, input)) << what;
      EXPECT_TRUE(ReadSound(out, output)) << what;
      EXPECT_EQ(2 * input.frames, output.frames) << what;
      EXPECT_EQ(std::vector<std::string>{"o.wav"}, listing) << what;
      std::filesystem::remove(out);
    }
    return run.status;
  }

  ScratchFolder folder;
  RunResult last;  // of the latest RunOn
  std::vector<uint8_t> base;
  size_t fmt = 0, data = 0;
};

// Under --strict every malformed file is refused. By default a file whose samples end before
// its header says (an interrupted recording) converts the frames present, with a warning, and a
// container size past the end with the samples whole is taken as it is; everything else is
// still refused.
TEST_F(RunnerFuzz, MalformedFilesAreRefused) {
  const uint32_t size = static_cast<uint32_t>(base.size());
  const uint32_t dataSize = size - static_cast<uint32_t>(data) - 8;
  enum Default { kRefused, kShortEnd, kWhole, kStreamed };
  struct Case {
    std::string name;
    std::function<void(std::vector<uint8_t>&)> mutate;
    Default byDefault;
  };
  const std::vector<Case> cases = {
      {"RIFF size 0xFFFFFFF0", [&](auto& b) { Put32(b, 4, 0xFFFFFFF0u); }, kWhole},
      {"RIFF size 0x7FFFFFFF", [&](auto& b) { Put32(b, 4, 0x7FFFFFFFu); }, kWhole},
      {"RIFF size two bytes past the end", [&](auto& b) { Put32(b, 4, size - 8 + 2); }, kWhole},
      // A streamed WAV's "no length" (ffmpeg's 0xFFFFFFFF, sox's 0x7FFFF000): read to its end.
      {"data size 0xFFFFFFFF", [&](auto& b) { Put32(b, data + 4, 0xFFFFFFFFu); }, kStreamed},
      {"data size 0x7FFFF000", [&](auto& b) { Put32(b, data + 4, 0x7FFFF000u); }, kStreamed},
      {"data size 0xFFFFFFFE", [&](auto& b) { Put32(b, data + 4, 0xFFFFFFFEu); }, kShortEnd},
      {"data size 0x80000000", [&](auto& b) { Put32(b, data + 4, 0x80000000u); }, kShortEnd},
      {"data size one frame past the end", [&](auto& b) { Put32(b, data + 4, dataSize + 8); }, kShortEnd},
      {"fmt size 0x7FFFFFF0", [&](auto& b) { Put32(b, fmt + 4, 0x7FFFFFF0u); }, kRefused},
      {"fmt size past the end", [&](auto& b) { Put32(b, fmt + 4, size); }, kRefused},
      {"zero channels", [&](auto& b) { Put16(b, fmt + 10, 0); }, kRefused},
      {"65535 channels", [&](auto& b) { Put16(b, fmt + 10, 0xFFFF); }, kRefused},
      {"sample rate 0", [&](auto& b) { Put32(b, fmt + 12, 0); }, kRefused},
      {"unknown format tag", [&](auto& b) { Put16(b, fmt + 8, 0x7777); }, kRefused},
      {"no data chunk id", [&](auto& b) { std::memcpy(&b[data], "dat?", 4); }, kRefused},
      {"WAVE id damaged", [&](auto& b) { std::memcpy(&b[8], "WAVX", 4); }, kRefused},
      {"RIFF and noise",
       [&](auto& b) {
         uint32_t seed = 7;
         for (size_t i = 4; i < b.size(); ++i) b[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
       },
       kRefused},
  };
  auto check = [&](const std::vector<uint8_t>& bytes, const std::string& name, Default byDefault) {
    EXPECT_EQ(byDefault == kStreamed ? 0 : 2, RunOn(bytes, name, {"--strict"})) << name;
    EXPECT_EQ(byDefault == kRefused ? 2 : 0, RunOn(bytes, name)) << name;
    const bool warned = last.err.find("ends before its header says") != std::string::npos;
    EXPECT_EQ(byDefault == kShortEnd, warned) << name << ": " << last.err;
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = base;
    c.mutate(bytes);
    check(bytes, c.name, c.byDefault);
  }
  // Cut anywhere: inside the header, at the end of the header (no audio) and inside the audio.
  for (size_t length : {size_t{1}, size_t{3}, size_t{4}, size_t{8}, size_t{11}, size_t{12}, size_t{20}, fmt + 8,
                        fmt + 16, data, data + 4, data + 8, data + 9, data + 8 + dataSize / 2, base.size() - 1}) {
    const std::string name = "cut to " + std::to_string(length) + " of " + std::to_string(base.size()) + " bytes";
    // A whole frame of audio present makes a short end.
    const bool framesPresent = length >= data + 8 + 8;
    check(Truncated(length), name, framesPresent ? kShortEnd : kRefused);
  }
}

TEST_F(RunnerFuzz, MutatedHeadersNeverCrashOrLeaveHalfAFile) {
  std::mt19937 random(20240611u);  // fixed: the same mutants on every run
  const uint32_t extremes[] = {0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFu, 0x10000u};
  const size_t header = data + 8;
  int refused = 0, accepted = 0;
  for (int i = 0; i < 150; ++i) {
    std::vector<uint8_t> bytes = base;
    std::string what = "mutant " + std::to_string(i) + ":";
    switch (random() % 3) {
      case 0: {  // a few random bytes in the header
        const int n = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < n; ++k) {
          const size_t at = random() % header;
          bytes[at] = static_cast<uint8_t>(random());
          what += " byte " + std::to_string(at) + "=" + std::to_string(bytes[at]);
        }
        break;
      }
      case 1: {  // an extreme value in a header word
        const size_t at = 4 + 2 * (random() % ((header - 4) / 2));
        const uint32_t v = extremes[random() % (sizeof extremes / sizeof extremes[0])];
        Put32(bytes, at, v);
        what += " word " + std::to_string(at) + "=" + std::to_string(v);
        break;
      }
      default: {  // cut short
        const size_t length = random() % bytes.size();
        bytes.resize(length);
        what += " cut to " + std::to_string(length);
        break;
      }
    }
    const int status = RunOn(bytes, what);
    if (status == 2) ++refused;
    if (status == 0) ++accepted;
  }
  EXPECT_EQ(150, refused + accepted);
  EXPECT_GT(refused, 0);
}

// The bytes of a hexadecimal string.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// libsndfile 1.2 never returns from opening these: a LIST chunk whose sub-chunk size, added to
// the bytes read, wraps 32 bits (it steps back by the wrapped size and reads the same head
// again), before the samples or after them; and, read as a stream, whose length it is not told,
// headers whose sizes pass the stream's end or that end inside a chunk's head (a short read
// leaves the previous chunk's id and size in place, and it records that chunk again and again,
// its memory growing by hundreds of megabytes a second), or whose samples come before their
// format. The runner must end each in a refusal or a complete output; a run still going after
// 10 s is killed.
TEST_F(RunnerFuzz, InputsLibsndfileNeverFinishesEndInTime) {
  struct Case {
    const char* name;
    std::string hex;
    bool asStream;
  };
  const std::vector<Case> cases = {
      {"WAV file with a LIST sub-chunk of 0xFFFFFFF8 bytes",
       "524946465c00000057415645666d74201000000001000100401f0000803e0000020010004c49535410000000494e464f61626364"
       "f8ffffff00000000646174612000000000006400c8002c019001f4015802bc0220038403e8034c04b00414057805dc05",
       false},
      {"WAV file with a LIST sub-chunk of 0xFFFFFFF7 bytes after the samples",
       "524946466e00000057415645666d74201000000001000100401f0000803e004002001000646174612000000000003c09a5117a18"
       "201d2b1f6e1effffffffffff005c13fb2cf282eac4e474e14c49535422000000494e464f4941525405000000430066e90000494e"
       "41b3f7ffffffbeffa800746c6500",
       false},
      {"WAV stream whose fact chunk declares 0xFFFFFFF7 bytes",
       "524946469200000057415645666d74201200000003000300401f0000007701000c002000000066616374f7fffffff7ffffff", true},
      {"RF64 stream without ds64 whose samples end in an INFO id",
       "524636346e00000057415645666d74201000000001000100401f0000803e00000200100064617461ffffffffffff66e9494e464f00",
       true},
      {"RF64 stream whose data chunk, of no declared size, comes before any fmt chunk",
       "524636346e00260057415645647336340000000064617461ffffffffb6ffffffffffff5e2300000000000000ffffffff"
       "805730374c495354",
       true},
      {"WAV stream that ends inside a LIST chunk's head",
       "524946462200000057415645666d7420100000000100010044ac000088580100020010004c4953541000",
       true},
      {"W64 stream whose riff GUID is broken",
       "726966662e91cf11a5d628db00c10000000000000000000001000000000000000100010000000000005baa", true},
      {"W64 stream whose data chunk declares more than 2^63 bytes",
       "726966662e91cf11a5d628db04c100008800ffffffff000077617665f3acd3118cd100c04f8edb8a666d7420f3acd3118cd100c0"
       "4f8edb8a280000000000000001000100411f0000803e00000200100064617461f3acd3118cd100c04f8edb8a39030000004d00ff"
       "027841494646434f4d5400000000010010000000000000000000005baa",
       true},
      {"W64 stream with a chunk after its samples that passes its end",
       "726966662e91cf11a5d628db04c100008800ffffffff000077617665f3acd3118cd100c04f8edb8a666d7420f3acd3118cd100c0"
       "4f8edb8a280000000000000001000100401f0000803e00000200100064617461f3acd3118cd100c04f8edb8a3800000000000000"
       "f80258feffffff1e8234ffffffffffff000000000000000000000000000000000000000000f7ffff8239ffffffffffffff120000"
       "00ff00000000000000000000000000000000000000000000000000000500000000000000000000000000005baa",
       true},
      {"W64 stream whose data chunk has libsndfile seek by almost 2^63 bytes",
       "726966662e91cf11a5d628db04c100008800ffffffff000077617665f3acd3118cd100c04f8edb8a666d7420f3acd3118cd100c0"
       "4f8edb8a280000000000000001000100401f0000803e00000210000064617461f3acd3118cd100c04f8edb8aafffffffffffff7f"
       "0000000000000000000000000000ffade78d000000000000617461f3acd38c11d100c04b8edb8a28000000000000000100010000"
       "0000000000000000f3acd3118c0000f0000100400000000000002e736e640000000000000000000000000001000100401f000080"
       "3e00000200100064617461f3acd3118cd100c04f8edb8a3800000000f0f0f0415645666d742010000000f0000100400000000000"
       "000000000000000000000077617665f3acd300000000000000002c100001000100401f000000803e000002001000646100010000"
       "0000ffade78d000000000000617461f3acd38c11d100c04b8edb8a28000000000000000100010000000000000100001f00000000"
       "0000f3acd3118cd100c04f8edb8adb8a666d7420f3acd3118cd100c04f8edb8a2800000000000000010001f1f1f1f1f1f1f10040"
       "1f008a280000000000000001000100401f0000803e00000200100064617461f3acd3118cd100c04f8edb8a37ffffffffffffffff"
       "ffffffff40000000015072656f8c910affffffffffffffffff000000008edb8a3700000000000000000000000000000000000000"
       "0000ffade78d0000000a000000617461f3acd38c2010000000005baa",
       true},
      {"G.721 WAV stream (read whole by libsndfile) that ends inside a LIST chunk's head",
       "524946466e00000057415645666d74201000000040000100408030001f3e00000210000064617461200000002000c809a5117a18"
       "201d2b1f6e1ef91a1b155b0d680413fb2cf282eac4e474e14c4953544900",
       true},
      {"W64 stream cut short inside a data chunk of almost 2^63 bytes",
       "726966662e91cf11a5d628db04c100008800ffffffff000077617665f3acd3118cd100c04f8edb8a666d7420f3acd3118cd100c0"
       "4f8edb8a280000000000000001000100401f0000803e00000200100064617461f3acd3118cd100c04f8edb8aaeffffffffffff7f"
       "1f0000803e00000200100064617461f3acd3118cd100c04f8edb8aaeffffffffffffffff00000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000200000000000000000000000000ffff5baa",
       true},
      {"W64 stream whose header sizes pass its end",
       "726966662e91cf11a5d628db04c1000088000000b40000000077617665f3acd3118cd100c04f8edb8a666d7420f3acd3"
       "118cd100c04f8e468a28d1b219f2" +
           std::string(68, '0') + Repeat("c5", 115) + std::string(138, '0') + "0100000000000000000000d7b465a6f4",
       true},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Hex(c.hex);
    const std::string in = folder.Path(c.asStream ? "in.fifo" : "in.wav"), out = folder.Path("out/o.wav");
    RunSetup setup;
    setup.limitMicroseconds = 10 * 1000 * 1000;
    if (c.asStream) {
      ASSERT_EQ(0, mkfifo(in.c_str(), 0600)) << c.name;
      setup.whileRunning = [&] {
        const int fd = open(in.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0) << c.name;
        EXPECT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size())) << c.name;
        close(fd);
      };
    } else {
      WriteBytes(in, bytes);
    }
    const RunResult run = RunTarvexWith({in, out}, setup);
    EXPECT_TRUE(run.exited && (run.status == 0 || run.status == 2)) << c.name << ": " << run.Describe();
    std::filesystem::remove(in);
    std::filesystem::remove(out);
  }
}

}  // namespace
