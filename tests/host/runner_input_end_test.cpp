// Where an input's samples end. A stream is read to its end whatever its header says of its
// length: a WAV's data size of 0, 0x7FFFF000 (sox), 0xFFFFFFFF (ffmpeg) or less than it carries
// bounds nothing, unless a chunk follows the size it gives. A file is read as far as its header
// says, except that 0, 0x7FFFF000 and 0xFFFFFFFF mean "to the end". An input that ends before
// its header says is a short end, alike as a file and as a stream in every container: warned of
// and converted as far as it goes, refused with --strict, refused when no frame came.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <regex>

#include "tests/host/runner_harness.h"

namespace {

std::string Quote(const std::string& word) { return "'" + word + "'"; }

struct Ran {
  int status = -1;
  std::string log;  // stdout and stderr
};

// tarvex-run -u 2 [options] IN OUT, IN given as the file or through a pipe as '-'.
Ran RunOn(const std::string& in, bool stream, const std::vector<std::string>& options, const std::string& out) {
  std::string command = stream ? "cat " + Quote(in) + " | " : "";
  // The build's module where the runner loads one (the native build computes the effect itself).
  const std::string module = TARVEX_MODULE_PATH;
  command += Quote(TARVEX_RUN_PATH) + (module.empty() ? "" : " --plugin " + Quote(module)) + " -u 2";
  for (const std::string& o : options) command += " " + Quote(o);
  command += " " + (stream ? std::string("-") : Quote(in)) + " " + Quote(out) + "; echo \"rc=$?\"";
  Ran ran;
  RunProgram({"/bin/bash", "-c", command}, &ran.log);
  std::smatch status;
  if (std::regex_search(ran.log, status, std::regex("(^|\n)rc=([0-9]+)\n"))) ran.status = std::stoi(status[2]);
  return ran;
}

// The input frames the summary gives; -1 when it gives none.
int64_t FramesIn(const std::string& log) {
  std::smatch m;
  return std::regex_search(log, m, std::regex("\n  input: +[0-9]+ Hz, [0-9]+ channels?, ([0-9]+) frames"))
             ? std::stoll(m[1])
             : -1;
}

// Stereo 16-bit noise and a tone at 8000 Hz: the first frames of a longer one are its frames.
Sound TestSound(int64_t frames) {
  Sound s;
  s.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  s.rate = 8000;
  s.channels = 2;
  s.frames = frames;
  uint32_t seed = 7;
  for (int64_t i = 0; i < frames * 2; ++i) {
    seed = seed * 1664525u + 1013904223u;
    s.samples.push_back(0.4 * std::sin(0.03 * static_cast<double>(i / 2)) +
                        0.2 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5));
  }
  return s;
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

constexpr uint32_t kTrueSize = 1;  // the data size as the samples carried

// A WAV of TestSound's first `carried` frames whose data chunk says `declared` bytes, with a
// LIST chunk after the samples when list is set.
std::vector<uint8_t> WavBytes(const ScratchFolder& folder, int64_t carried, uint32_t declared, bool list) {
  const std::string made = folder.Path("made.wav");
  EXPECT_TRUE(WriteSound(made, TestSound(std::max<int64_t>(carried, 1))));
  std::vector<uint8_t> bytes = ReadBytes(made);
  size_t field = 0;
  for (size_t p = 12; p + 8 <= bytes.size();) {
    const uint32_t size = bytes[p + 4] | bytes[p + 5] << 8 | bytes[p + 6] << 16 | uint32_t{bytes[p + 7]} << 24;
    if (std::memcmp(&bytes[p], "data", 4) == 0) {
      field = p + 4;
      break;
    }
    p += 8 + size + (size & 1);
  }
  EXPECT_NE(0u, field);
  bytes.resize(field + 4 + static_cast<size_t>(carried) * 4);
  if (list) {
    const char info[] = "LIST\x16\0\0\0INFOINAM\x0a\0\0\0A title\0\0\0";
    bytes.insert(bytes.end(), info, info + sizeof info - 1);
  }
  Put32(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
  Put32(bytes, field, declared == kTrueSize ? static_cast<uint32_t>(carried * 4) : declared);
  return bytes;
}

struct LengthCase {
  const char* name;
  int64_t carried;    // frames of samples in the data chunk
  uint32_t declared;  // its size as the header gives it
  bool list;          // a LIST chunk follows the samples
  bool stream;
  int64_t read;  // the frames a run reads
};

std::ostream& operator<<(std::ostream& out, const LengthCase& c) { return out << c.name; }

class RunnerInputLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(RunnerInputLength, ReadsTheSamplesToTheirEnd) {
  const LengthCase& c = GetParam();
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), out = folder.Path("out.wav");
  WriteBytes(in, WavBytes(folder, c.carried, c.declared, c.list));
  const Ran ran = RunOn(in, c.stream, {}, out);
  ASSERT_EQ(0, ran.status) << ran.log;
  EXPECT_EQ(c.read, FramesIn(ran.log)) << ran.log;
  EXPECT_EQ(std::string::npos, ran.log.find("warning")) << ran.log;
  // The samples are those of a WAV that says its length truly, however many were read.
  const std::string plain = folder.Path("plain.wav"), reference = folder.Path("reference.wav");
  ASSERT_TRUE(WriteSound(plain, TestSound(c.read)));
  const RunResult run = RunTarvex({"-u", "2", plain, reference});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  Sound a, b;
  ASSERT_TRUE(ReadSound(reference, a));
  ASSERT_TRUE(ReadSound(out, b));
  ASSERT_EQ(a.frames, b.frames);
  EXPECT_TRUE(a.samples == b.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RunnerInputLength,
    ::testing::Values(LengthCase{"stream_true_size", 4000, kTrueSize, false, true, 4000},
                      LengthCase{"stream_size_0", 4000, 0, false, true, 4000},
                      LengthCase{"stream_size_100_of_16000", 4000, 100, false, true, 4000},
                      LengthCase{"stream_size_sox_0x7ffff000", 4000, 0x7FFFF000u, false, true, 4000},
                      LengthCase{"stream_size_ffmpeg_0xffffffff", 4000, 0xFFFFFFFFu, false, true, 4000},
                      LengthCase{"stream_true_size_then_a_list", 4000, kTrueSize, true, true, 4000},
                      LengthCase{"stream_empty_data_then_a_list", 0, 0, true, true, 0},
                      LengthCase{"stream_true_odd_size_then_a_list", 25, 99, true, true, 24},
                      LengthCase{"file_true_size", 4000, kTrueSize, false, false, 4000},
                      LengthCase{"file_size_0", 4000, 0, false, false, 4000},
                      // A file's true size is trusted: what follows it is another chunk.
                      LengthCase{"file_size_100_of_16000", 4000, 100, false, false, 25},
                      LengthCase{"file_size_sox_0x7ffff000", 4000, 0x7FFFF000u, false, false, 4000},
                      LengthCase{"file_size_ffmpeg_0xffffffff", 4000, 0xFFFFFFFFu, false, false, 4000},
                      LengthCase{"file_true_size_then_a_list", 4000, kTrueSize, true, false, 4000},
                      LengthCase{"file_empty_data_then_a_list", 0, 0, true, false, 0}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

enum class Cut { kHalf, kHeaderOnly };

struct ShortCase {
  const char* name;
  int format;
  const char* extension;
  bool stream;
  Cut cut;
};

std::ostream& operator<<(std::ostream& out, const ShortCase& c) { return out << c.name; }

class RunnerShortInput : public ::testing::TestWithParam<ShortCase> {};

TEST_P(RunnerShortInput, IsWarnedOfOrRefusedWithStrict) {
  const ShortCase& c = GetParam();
  ScratchFolder folder;
  constexpr int64_t kFrames = 40000;
  const std::string whole = folder.Path(std::string("whole.") + c.extension);
  const std::string in = folder.Path(std::string("in.") + c.extension), out = folder.Path("out.wav");
  Sound sound = TestSound(kFrames);
  sound.format = c.format;
  ASSERT_TRUE(WriteSound(whole, sound));
  std::vector<uint8_t> bytes = ReadBytes(whole);
  // 16-bit stereo: 4 bytes a frame after the header (FLAC is cut in half only).
  const size_t header = bytes.size() - static_cast<size_t>(kFrames) * 4;
  bytes.resize(c.cut == Cut::kHalf ? bytes.size() / 2 : header);
  WriteBytes(in, bytes);

  const Ran lenient = RunOn(in, c.stream, {}, out);
  const Ran strict = RunOn(in, c.stream, {"--strict"}, folder.Path("strict.wav"));
  EXPECT_FALSE(FileExists(folder.Path("strict.wav")));
  const std::regex refusal("(^|\n)tarvex-run: [^\n]*(truncated or damaged|no audio at all)[^\n]*\n");
  EXPECT_EQ(2, strict.status) << strict.log;
  EXPECT_TRUE(std::regex_search(strict.log, refusal)) << strict.log;
  if (c.cut == Cut::kHeaderOnly) {
    EXPECT_EQ(2, lenient.status) << lenient.log;
    EXPECT_NE(std::string::npos, lenient.log.find("no audio at all")) << lenient.log;
    EXPECT_FALSE(FileExists(out));
    return;
  }
  ASSERT_EQ(0, lenient.status) << lenient.log;
  const int64_t frames = FramesIn(lenient.log);
  EXPECT_GT(frames, 0) << lenient.log;
  EXPECT_LT(frames, kFrames) << lenient.log;
  const std::regex warning("(^|\n)tarvex-run: warning: [^\n]*: ends before its header says: " + std::to_string(frames) +
                           " of the " + std::to_string(kFrames) + " frames its header promises[^\n]*\n");
  EXPECT_TRUE(std::regex_search(lenient.log, warning)) << lenient.log;
}

constexpr int kPcm16 = SF_FORMAT_PCM_16;

INSTANTIATE_TEST_SUITE_P(
    Containers, RunnerShortInput,
    ::testing::Values(ShortCase{"wav_file_half", SF_FORMAT_WAV | kPcm16, "wav", false, Cut::kHalf},
                      ShortCase{"wav_stream_half", SF_FORMAT_WAV | kPcm16, "wav", true, Cut::kHalf},
                      ShortCase{"wav_file_header_only", SF_FORMAT_WAV | kPcm16, "wav", false, Cut::kHeaderOnly},
                      ShortCase{"wav_stream_header_only", SF_FORMAT_WAV | kPcm16, "wav", true, Cut::kHeaderOnly},
                      ShortCase{"rf64_file_half", SF_FORMAT_RF64 | kPcm16, "rf64", false, Cut::kHalf},
                      ShortCase{"rf64_stream_half", SF_FORMAT_RF64 | kPcm16, "rf64", true, Cut::kHalf},
                      ShortCase{"rf64_file_header_only", SF_FORMAT_RF64 | kPcm16, "rf64", false, Cut::kHeaderOnly},
                      ShortCase{"rf64_stream_header_only", SF_FORMAT_RF64 | kPcm16, "rf64", true, Cut::kHeaderOnly},
                      ShortCase{"w64_file_half", SF_FORMAT_W64 | kPcm16, "w64", false, Cut::kHalf},
                      ShortCase{"w64_stream_half", SF_FORMAT_W64 | kPcm16, "w64", true, Cut::kHalf},
                      ShortCase{"w64_file_header_only", SF_FORMAT_W64 | kPcm16, "w64", false, Cut::kHeaderOnly},
                      ShortCase{"w64_stream_header_only", SF_FORMAT_W64 | kPcm16, "w64", true, Cut::kHeaderOnly},
                      ShortCase{"au_file_half", SF_FORMAT_AU | kPcm16, "au", false, Cut::kHalf},
                      ShortCase{"au_stream_half", SF_FORMAT_AU | kPcm16, "au", true, Cut::kHalf},
                      ShortCase{"au_file_header_only", SF_FORMAT_AU | kPcm16, "au", false, Cut::kHeaderOnly},
                      ShortCase{"au_stream_header_only", SF_FORMAT_AU | kPcm16, "au", true, Cut::kHeaderOnly},
                      ShortCase{"aiff_file_half", SF_FORMAT_AIFF | kPcm16, "aiff", false, Cut::kHalf},
                      ShortCase{"aiff_stream_half", SF_FORMAT_AIFF | kPcm16, "aiff", true, Cut::kHalf},
                      ShortCase{"caf_stream_half", SF_FORMAT_CAF | kPcm16, "caf", true, Cut::kHalf},
                      ShortCase{"caf_stream_header_only", SF_FORMAT_CAF | kPcm16, "caf", true, Cut::kHeaderOnly},
                      ShortCase{"flac_stream_half", SF_FORMAT_FLAC | kPcm16, "flac", true, Cut::kHalf}),
    [](const ::testing::TestParamInfo<ShortCase>& info) { return std::string(info.param.name); });

}  // namespace
