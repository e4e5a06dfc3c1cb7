// tarvex-run in pipelines: '-' as IN reads standard input and '-' as OUT writes standard output.
// Inputs of every kind a pipe brings (a WAV whose header gives its length, streamed WAVs that
// give none, FLAC, AU, more than the stream's first mebibyte, a file redirected into stdin) give
// the samples that the same file gives; the outputs a pipe takes (WAV, AU, FLAC, Ogg) carry the
// file's samples and nothing else, a WAV on stdout byte for byte the file's; standard output
// redirected into a file at an offset or for appending, written from there and cut back to it on
// failure; the two pipelines of the manual through sox.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>

#include "tests/host/runner_harness.h"

namespace {

std::string Quote(const std::string& word) { return "'" + word + "'"; }

// tarvex-run with the built module, as a shell word list.
// The runner with the built module (the native build's runner loads none).
std::string Tarvex() {
  const std::string module = TARVEX_MODULE_PATH;
  return Quote(TARVEX_RUN_PATH) + (module.empty() ? "" : " --plugin " + Quote(module));
}
std::string Sox() { return Quote(TARVEX_SOX_PATH); }

// Runs a bash pipeline (failing as soon as any of its programs fails); its stdout and stderr in out.
bool Pipeline(const std::string& command, std::string* out = nullptr) {
  return RunProgram({"/bin/bash", "-o", "pipefail", "-c", command}, out);
}

// A stereo 16-bit WAV of noise and a tone at 8000 Hz.
Sound TestSound(int64_t frames, int channels = 2) {
  Sound s;
  s.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  s.rate = 8000;
  s.channels = channels;
  s.frames = frames;
  uint32_t seed = 99;
  for (int64_t i = 0; i < frames * channels; ++i) {
    seed = seed * 1664525u + 1013904223u;
    s.samples.push_back(0.5 * std::sin(0.05 * static_cast<double>(i / channels)) +
                        0.2 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5));
  }
  return s;
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The offset of the data chunk's size field in a RIFF file.
size_t DataSizeField(const std::vector<uint8_t>& bytes) {
  for (size_t p = 12; p + 8 <= bytes.size();) {
    const uint32_t size = bytes[p + 4] | bytes[p + 5] << 8 | bytes[p + 6] << 16 | uint32_t{bytes[p + 7]} << 24;
    if (std::memcmp(&bytes[p], "data", 4) == 0) return p + 4;
    p += 8 + size + (size & 1);
  }
  return 0;
}

void ExpectSameSamples(const std::string& expected, const std::string& got) {
  Sound a, b;
  ASSERT_TRUE(ReadSound(expected, a)) << expected;
  ASSERT_TRUE(ReadSound(got, b)) << got;
  EXPECT_EQ(a.rate, b.rate);
  EXPECT_EQ(a.channels, b.channels);
  ASSERT_EQ(a.frames, b.frames);
  EXPECT_TRUE(a.samples == b.samples) << got << " differs from " << expected;
}

struct InputCase {
  const char* name;
  // The shell words that feed tarvex-run's stdin from IN (the file, a WAV), {} standing for it.
  const char* feed;
  bool counted;  // the summary says the frames were counted at the stream's end
  int64_t frames = 4000;
};

std::ostream& operator<<(std::ostream& out, const InputCase& c) { return out << c.name; }

class RunnerStreamInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(RunnerStreamInput, GivesTheSamplesOfTheSameFile) {
  const InputCase& c = GetParam();
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav");
  ASSERT_TRUE(WriteSound(in, TestSound(c.frames)));
  // Streamed headers, as ffmpeg (0xFFFFFFFF) and sox (0x7FFFF000) write into a pipe.
  std::vector<uint8_t> bytes = ReadBytes(in);
  const size_t field = DataSizeField(bytes);
  ASSERT_NE(0u, field);
  Put32(bytes, 4, 0xFFFFFFFFu);
  Put32(bytes, field, 0xFFFFFFFFu);
  WriteBytes(folder.Path("ffmpeg-style.wav"), bytes);
  Put32(bytes, 4, 0x7FFFF000u + static_cast<uint32_t>(field));
  Put32(bytes, field, 0x7FFFF000u);
  WriteBytes(folder.Path("sox-style.wav"), bytes);

  const std::string reference = folder.Path("reference.wav"), out = folder.Path("out.wav");
  const RunResult run = RunTarvex({"-r", "16000", in, reference});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();

  std::string feed = c.feed;
  for (size_t at; (at = feed.find("{dir}")) != std::string::npos;) feed.replace(at, 5, folder.path);
  for (size_t at; (at = feed.find("{sox}")) != std::string::npos;) feed.replace(at, 5, Sox());
  const std::string command = feed + " " + Tarvex() + " -r 16000 - " + Quote(out);
  std::string log;
  ASSERT_TRUE(Pipeline(command, &log)) << command << "\n" << log;
  EXPECT_EQ(c.counted, log.find("counted to the stream's end") != std::string::npos) << log;
  ExpectSameSamples(reference, out);
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, RunnerStreamInput,
    ::testing::Values(InputCase{"wav_with_its_length", "cat {dir}/in.wav |", true},
                      InputCase{"wav_streamed_by_sox", "{sox} {dir}/in.wav -t wav - |", true},
                      InputCase{"wav_of_unknown_length_ffmpeg_style", "cat {dir}/ffmpeg-style.wav |", true},
                      InputCase{"wav_of_unknown_length_sox_style", "cat {dir}/sox-style.wav |", true},
                      InputCase{"flac", "{sox} {dir}/in.wav -t flac - |", true},
                      InputCase{"au", "{sox} {dir}/in.wav -t au - |", true},
                      // libsndfile reads a CAF past its samples for the chunks after them.
                      InputCase{"caf_whose_reader_seeks", "{sox} {dir}/in.wav {dir}/in.caf && cat {dir}/in.caf |",
                                true},
                      // More than the first mebibyte that is kept: libsndfile looks past the samples of a WAV
                      // that gives its length and comes back for them.
                      InputCase{"wav_past_the_kept_head", "cat {dir}/in.wav |", true, 400000},
                      InputCase{"file_redirected_into_stdin", "< {dir}/in.wav", false}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

struct OutputCase {
  const char* name;
  const char* type;
  bool sameBytes;      // stdout holds the file's very bytes
  const char* target;  // OUT's word for standard output
  const char* options = "";  // more of the run's options, as shell words
  int channels = 2;          // IN's
  int64_t frames = 5000;
  int inputFormat = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
};

std::ostream& operator<<(std::ostream& out, const OutputCase& c) { return out << c.name; }

class RunnerStreamOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(RunnerStreamOutput, CarriesTheSamplesOfTheFileAndNothingElse) {
  const OutputCase& c = GetParam();
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav");
  Sound input = TestSound(c.frames, c.channels);
  input.format = c.inputFormat;
  ASSERT_TRUE(WriteSound(in, input));
  const std::string type = c.type;
  const std::string file = folder.Path("file." + type), streamed = folder.Path("streamed." + type);
  const std::string options = std::string(" ") + c.options + " ";
  std::string log;
  ASSERT_TRUE(Pipeline(Tarvex() + " -r 24000" + options + Quote(in) + " " + Quote(file), &log)) << log;
  // Through a pipe (cat), so that tarvex-run's stdout is not a file it could seek in.
  const std::string command = Tarvex() + " -r 24000" + options + "-t " + type + " " + Quote(in) + " " + c.target +
                              " | cat > " + Quote(streamed);
  ASSERT_TRUE(Pipeline(command, &log)) << command << "\n" << log;
  EXPECT_NE(std::string::npos, log.find("-> standard output")) << "the summary, on stderr: " << log;
  if (c.sameBytes) {
    EXPECT_TRUE(ReadBytes(file) == ReadBytes(streamed)) << "stdout differs from " << file;
  }
  if (type != "ogg") ExpectSameSamples(file, streamed);
  Sound decoded;
  ASSERT_TRUE(ReadSound(streamed, decoded));
  EXPECT_EQ(24000, decoded.rate);
  EXPECT_EQ(3 * c.frames, decoded.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, RunnerStreamOutput,
    ::testing::Values(OutputCase{"wav", "wav", true, "-"}, OutputCase{"au", "au", false, "-"},
                      OutputCase{"flac", "flac", false, "-"}, OutputCase{"ogg", "ogg", false, "-"},
                      OutputCase{"wav_to_dev_stdout", "wav", true, "/dev/stdout"},
                      // A fact chunk, which holds the frames.
                      OutputCase{"wav_of_floats", "wav", true, "-", "-b f32"},
                      OutputCase{"wavex", "wav", true, "-", "", 2, 5000, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
                      // 15003 frames of 3 bytes: the data chunk is followed by a pad byte.
                      OutputCase{"wav_of_odd_size", "wav", true, "-", "-b 24", 1, 5001}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// Standard output redirected into a file is written in place, seeking as in a file of its own:
// the very bytes of the same run into a named file, in containers that cannot stream too, and
// with the float encodings whose headers libsndfile would stamp with the time of writing.
TEST(RunnerStream, StandardOutputIntoAFileHoldsTheNamedFilesBytes) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav");
  ASSERT_TRUE(WriteSound(in, TestSound(5000)));
  for (const char* type : {"wav", "rf64", "caf", "aiff"}) {
    SCOPED_TRACE(type);
    const std::string file = folder.Path(std::string("file.") + type), redirected = folder.Path("redirected");
    const RunResult run = RunTarvex({"-q", "-b", "f64", in, file});
    ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
    const std::string command = Tarvex() + " -q -b f64 -t " + type + " " + Quote(in) + " - > " + Quote(redirected);
    std::string log;
    ASSERT_TRUE(Pipeline(command, &log)) << command << "\n" << log;
    EXPECT_TRUE(ReadBytes(file) == ReadBytes(redirected)) << "stdout's file differs from " << file;
  }
}

struct RedirectCase {
  const char* name;
  const char* before;  // what the file holds before the command; null: no file
  // bash words, {run} standing for tarvex-run writing standard output and {f} for the file.
  const char* command;
  const char* type;
  bool converts;       // false: the run fails (past a file size limit) once it has written
  const char* prefix;  // the file then holds prefix, the named file's bytes when converts, suffix
  const char* suffix = "";
};

std::ostream& operator<<(std::ostream& out, const RedirectCase& c) { return out << c.name; }

class RunnerRedirectedOutput : public ::testing::TestWithParam<RedirectCase> {};

// Standard output opened at an offset or for appending is written from that offset, its header
// in place there, and cut back to it, never below, when the run fails.
TEST_P(RunnerRedirectedOutput, IsWrittenFromItsOwnOffset) {
  const RedirectCase& c = GetParam();
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), file = folder.Path(std::string("file.") + c.type);
  const std::string redirected = folder.Path("redirected");
  ASSERT_TRUE(WriteSound(in, TestSound(5000)));
  if (c.before != nullptr) WriteBytes(redirected, std::vector<uint8_t>(c.before, c.before + std::strlen(c.before)));
  // 240 kB of samples: past the 64 KiB limit of the failing cases.
  const RunResult run = RunTarvex({"-q", "-r", "24000", "-b", "f64", in, file});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  std::string command = c.command;
  const std::string conversion = Tarvex() + " -q -r 24000 -b f64 -t " + c.type + " " + Quote(in) + " -";
  for (size_t at; (at = command.find("{run}")) != std::string::npos;) command.replace(at, 5, conversion);
  for (size_t at; (at = command.find("{f}")) != std::string::npos;) command.replace(at, 3, Quote(redirected));
  std::string log;
  const bool succeeded = Pipeline(command, &log);
  if (c.converts) {
    ASSERT_TRUE(succeeded) << command << "\n" << log;
  } else {
    EXPECT_NE(std::string::npos, log.find("tarvex-run: standard output: cannot write (File too large)")) << log;
  }
  std::vector<uint8_t> expected(c.prefix, c.prefix + std::strlen(c.prefix));
  if (c.converts) {
    const std::vector<uint8_t> bytes = ReadBytes(file);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  expected.insert(expected.end(), c.suffix, c.suffix + std::strlen(c.suffix));
  const std::vector<uint8_t> got = ReadBytes(redirected);
  EXPECT_EQ(expected.size(), got.size());
  EXPECT_TRUE(expected == got) << "the redirected file differs from what it held and " << file;
}

INSTANTIATE_TEST_SUITE_P(
    Redirections, RunnerRedirectedOutput,
    ::testing::Values(
        RedirectCase{"appended_to_an_empty_file", "", "{run} >> {f}", "wav", true, ""},
        RedirectCase{"appended_to_a_log", "log line\n", "{run} >> {f}", "wav", true, "log line\n"},
        RedirectCase{"appended_to_a_log_in_caf", "log line\n", "{run} >> {f}", "caf", true, "log line\n"},
        RedirectCase{"between_the_shells_bytes", nullptr, "{ printf X; {run}; printf Y; } > {f}", "wav", true, "X",
                     "Y"},
        RedirectCase{"rf64_between_the_shells_bytes", nullptr, "{ printf X; {run}; printf Y; } > {f}", "rf64", true,
                     "X", "Y"},
        RedirectCase{"failing_appended_to_a_log", "log line\n", "(ulimit -f 64; {run}) >> {f}", "wav", false,
                     "log line\n"},
        RedirectCase{"failing_between_the_shells_bytes", nullptr, "{ printf X; (ulimit -f 64; {run}); printf Y; } > {f}",
                     "wav", false, "X", "Y"}),
    [](const ::testing::TestParamInfo<RedirectCase>& info) { return std::string(info.param.name); });

// Standard input to standard output: a stream of unknown length in, a WAV that says so out.
TEST(RunnerStream, FromStandardInputToStandardOutput) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), reference = folder.Path("reference.wav");
  const std::string streamed = folder.Path("streamed.wav");
  ASSERT_TRUE(WriteSound(in, TestSound(3000)));
  const RunResult run = RunTarvex({"-r", "16000", in, reference});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  std::string log;
  ASSERT_TRUE(Pipeline("cat " + Quote(in) + " | " + Tarvex() + " -q -r 16000 - - | cat > " + Quote(streamed), &log))
      << log;
  EXPECT_EQ("", log) << "--quiet: nothing on stderr";
  ExpectSameSamples(reference, streamed);
  const std::vector<uint8_t> bytes = ReadBytes(streamed);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(0xFFFFFFFFu, bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t{bytes[7]} << 24)
      << "the RIFF size of a stream whose length was not known";
}

// A stream cut short in a block-coded WAV (libsndfile's decoder, told no end, decoded the last
// block again and again up to the header's length) or in W64 gives the samples of the same bytes
// as a file, with the short end named.
TEST(RunnerStream, CutShortGivesTheSamplesOfTheSameFile) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav");
  ASSERT_TRUE(WriteSound(in, TestSound(20000)));
  for (const char* coded : {"-e ima-adpcm ima.wav", "-e ms-adpcm ms.wav", "-b 16 pcm.w64"}) {
    const std::string words = coded, name = words.substr(words.rfind(' ') + 1);
    const std::string cut = folder.Path("cut-" + name), reference = folder.Path("file-" + name + ".wav");
    const std::string out = folder.Path("stream-" + name + ".wav");
    std::string log;
    ASSERT_TRUE(Pipeline(Sox() + " " + Quote(in) + " " + words.substr(0, words.rfind(' ') + 1) + Quote(folder.Path(name)) +
                             " && head -c 9000 " + Quote(folder.Path(name)) + " > " + Quote(cut),
                         &log))
        << log;
    const RunResult run = RunTarvex({"-r", "16000", "-t", "wav", cut, reference});
    ASSERT_TRUE(run.exited && run.status == 0) << name << ": " << run.Describe();
    ASSERT_TRUE(Pipeline("cat " + Quote(cut) + " | " + Tarvex() + " -r 16000 -t wav - " + Quote(out), &log)) << log;
    EXPECT_NE(std::string::npos, log.find("ends before its header says")) << name << ": " << log;
    ExpectSameSamples(reference, out);
  }
}

TEST(RunnerStream, AnEmptyOrForeignStreamIsOneLineAndNoOutput) {
  ScratchFolder folder;
  const std::string out = folder.Path("out.wav");
  for (const auto& [feed, mention] : {std::pair<std::string, std::string>{"true |", "nothing came"},
                                      {"echo 'no sound here' |", "not a sound file"}}) {
    std::string log;
    EXPECT_FALSE(Pipeline(feed + " " + Tarvex() + " - " + Quote(out), &log)) << feed;
    EXPECT_EQ(0u, log.rfind("tarvex-run: standard input: ", 0)) << log;
    EXPECT_NE(std::string::npos, log.find(mention)) << log;
    EXPECT_EQ(log.size() - 1, log.find('\n')) << "one line: " << log;
    EXPECT_FALSE(FileExists(out));
  }
}

TEST(RunnerStream, ContainersThatCannotStreamAreRefusedBeforeAnyWork) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav");
  ASSERT_TRUE(WriteSound(in, TestSound(1000)));
  std::string log;
  const std::string count = folder.Path("count");
  const std::string command = Tarvex() + " -t caf " + Quote(in) + " - | wc -c > " + Quote(count);
  ASSERT_TRUE(RunProgram({"/bin/bash", "-c", command}, &log));
  EXPECT_EQ(
      "tarvex-run: standard output: CAF cannot be written as a stream (WAV, AU, FLAC and Ogg can; choose "
      "one with --type)\n",
      log);
  const std::vector<uint8_t> bytes = ReadBytes(count);
  EXPECT_EQ("0\n", std::string(bytes.begin(), bytes.end())) << "nothing on stdout";
  const std::string status = Tarvex() + " -t caf " + Quote(in) + " - | cat > /dev/null";
  EXPECT_FALSE(Pipeline(status)) << "exit status 0 for a refused output";
}

// The manual's two pipelines, with sox where a user may have ffmpeg (sox writes the same
// streamed WAV header): any decoder into tarvex-run, and tarvex-run into any encoder.
TEST(RunnerStream, ThePipelinesOfTheManual) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), flac = folder.Path("in.flac");
  ASSERT_TRUE(WriteSound(in, TestSound(8000)));
  std::string log;
  ASSERT_TRUE(RunProgram({TARVEX_SOX_PATH, in, flac}, &log)) << log;

  // Decoder | tarvex-run -r 96000 - out.flac; sox's stream of synthesised sound has no length.
  const std::string fromPipe = folder.Path("from-pipe.flac"), fromFile = folder.Path("from-file.flac");
  const std::string decoded = folder.Path("decoded.wav");
  ASSERT_TRUE(RunProgram({TARVEX_SOX_PATH, "-n", "-r", "48000", "-c", "2", "-b", "16", "-D", decoded, "synth", "1",
                          "sine", "440", "sine", "1000"},
                         &log))
      << log;
  ASSERT_TRUE(Pipeline(Sox() + " -n -r 48000 -c 2 -b 16 -D -t wav - synth 1 sine 440 sine 1000 | " + Tarvex() +
                           " -r 96000 - " + Quote(fromPipe),
                       &log))
      << log;
  RunResult run = RunTarvex({"-r", "96000", decoded, fromFile});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  ExpectSameSamples(fromFile, fromPipe);

  // tarvex-run -r 96000 in.flac -t wav - | encoder -t wav - out.aiff.
  const std::string aiff = folder.Path("out.aiff"), reference = folder.Path("reference.wav");
  ASSERT_TRUE(
      Pipeline(Tarvex() + " -q -r 16000 " + Quote(flac) + " -t wav - | " + Sox() + " -t wav - " + Quote(aiff), &log))
      << log;
  run = RunTarvex({"-r", "16000", flac, reference});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  ExpectSameSamples(reference, aiff);
}

}  // namespace
