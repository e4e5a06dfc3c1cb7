// tarvex-run IN... DIR: every input converted into DIR/<its name>, each committed on its own; a
// broken input is named and does not stop the others, nor does a conversion that crashes, the
// exit status says that not all were converted, and every output is byte for byte what the
// single run of its file writes, whatever the threads and however many files run at once.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <regex>

#include "tests/host/runner_harness.h"

namespace {

Sound Tone(int format, int rate, int channels, int64_t frames, double step) {
  Sound s;
  s.format = format;
  s.rate = rate;
  s.channels = channels;
  s.frames = frames;
  for (int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) s.samples.push_back(0.6 * std::sin(step * (c + 1) * static_cast<double>(i)));
  }
  return s;
}

// Five inputs in IN/: stereo, mono and six-channel WAVs, a FLAC, and a damaged WAV.
std::vector<std::string> MakeInputs(const ScratchFolder& folder) {
  std::filesystem::create_directory(folder.Path("in"));
  const std::vector<std::pair<std::string, Sound>> sounds = {
      {"stereo.wav", Tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, 3001, 0.03)},
      {"mono.wav", Tone(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 11025, 1, 2000, 0.07)},
      {"six.wav", Tone(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 16000, 6, 1500, 0.011)},
      {"song.flac", Tone(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2, 4000, 0.02)},
      {"broken.wav", Tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, 3000, 0.05)},
  };
  std::vector<std::string> paths;
  for (const auto& [name, sound] : sounds) {
    paths.push_back(folder.Path("in/" + name));
    EXPECT_TRUE(WriteSound(paths.back(), sound)) << name;
  }
  // Its header damaged: the format tag names no encoding.
  std::vector<uint8_t> bytes = ReadBytes(paths.back());
  bytes[20] = 0x77;
  bytes[21] = 0x77;
  WriteBytes(paths.back(), bytes);
  return paths;
}

struct BatchCase {
  const char* name;
  std::vector<std::string> options;
  const char* extension;  // of every output: "" keeps each input's own
};

std::ostream& operator<<(std::ostream& out, const BatchCase& c) { return out << c.name; }

class RunnerBatch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(RunnerBatch, ConvertsTheGoodFilesNamesTheBrokenOneAndFails) {
  const BatchCase& c = GetParam();
  ScratchFolder folder;
  const std::vector<std::string> inputs = MakeInputs(folder);
  std::filesystem::create_directory(folder.Path("out"));
  std::filesystem::create_directory(folder.Path("single"));

  std::vector<std::string> args = c.options;
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.push_back(folder.Path("out"));  // an existing folder, without a trailing slash
  const RunResult batch = RunTarvex(args);
  ASSERT_TRUE(batch.exited) << batch.Describe();
  EXPECT_EQ(2, batch.status) << batch.Describe();
  EXPECT_EQ("", batch.out) << "stdout carries nothing";
  // A line per file and the total.
  for (size_t i = 0; i + 1 < inputs.size(); ++i) {
    EXPECT_NE(std::string::npos, batch.err.find("tarvex-run: " + inputs[i] + " -> ")) << batch.err;
  }
  EXPECT_TRUE(std::regex_search(batch.err, std::regex("(^|\n)tarvex-run: " + inputs.back() + ": [^\n]+\n")))
      << batch.err;
  EXPECT_NE(std::string::npos,
            batch.err.find("4 of 5 files converted into " + folder.Path("out") + "; failed: " + inputs.back()))
      << batch.err;

  std::vector<std::string> expected;
  for (size_t i = 0; i + 1 < inputs.size(); ++i) {
    std::string name = std::filesystem::path(inputs[i]).filename().string();
    if (*c.extension != '\0') name = std::filesystem::path(name).stem().string() + c.extension;
    expected.push_back("out/" + name);
    // The single run of the same file, into a folder of its own.
    std::vector<std::string> single = c.options;
    single.push_back(inputs[i]);
    single.push_back(folder.Path("single/" + name));
    const RunResult one = RunTarvex(single);
    ASSERT_TRUE(one.exited && one.status == 0) << one.Describe();
    EXPECT_TRUE(ReadBytes(folder.Path("single/" + name)) == ReadBytes(folder.Path("out/" + name)))
        << "out/" << name << " differs from its single run";
  }
  // Nothing of the broken file, and nothing else.
  std::vector<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path("out"))) {
    listed.push_back("out/" + entry.path().filename().string());
  }
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, listed);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RunnerBatch,
    ::testing::Values(BatchCase{"defaults", {}, ""}, BatchCase{"one_thread", {"--threads", "1"}, ""},
                      BatchCase{"three_threads_across_files", {"-j", "3", "-u", "3"}, ""},
                      BatchCase{"many_threads_as_flac", {"-j", "16", "-t", "flac", "-b", "16"}, ".flac"}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

// A library that aborts while it writes one file (the shim aborts at a write that only the long
// file's conversion reaches): that file alone fails, with one line, and leaves nothing; the
// others are converted as their single runs convert them, before it, beside it and after it.
TEST(RunnerBatch, AConversionThatCrashesFailsItsOwnFileAlone) {
  struct Case {
    const char* name;
    const char* threads;
  };
  for (const Case& c : {Case{"one_at_a_time", "1"}, Case{"all_at_once", "3"}}) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    std::filesystem::create_directory(folder.Path("in"));
    std::filesystem::create_directory(folder.Path("single"));
    // A short file's output takes three writes, the long one's some thirty.
    const std::vector<std::pair<std::string, Sound>> sounds = {
        {"a.wav", Tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 100, 0.03)},
        {"long.wav", Tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 48000, 0.05)},
        {"b.wav", Tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 120, 0.07)},
    };
    std::vector<std::string> args = {"-j", c.threads};
    for (const auto& [name, sound] : sounds) {
      args.push_back(folder.Path("in/" + name));
      ASSERT_TRUE(WriteSound(args.back(), sound)) << name;
    }
    args.push_back(folder.Path("out/"));
    RunSetup setup;
    setup.environment = {{"LD_PRELOAD", TARVEX_WRITE_FAILURE_SHIM},
                         {"TARVEX_TEST_ABORTING_WRITE", "10"},
                         {"ASAN_OPTIONS", "verify_asan_link_order=0:handle_abort=0"}};
    const RunResult run = RunTarvexWith(args, setup);
    ASSERT_TRUE(run.exited) << run.Describe();
    EXPECT_EQ(2, run.status) << run.Describe();
    const std::string crashed = folder.Path("in/long.wav") + " -> " + folder.Path("out/long.wav");
    EXPECT_TRUE(
        std::regex_search(run.err, std::regex("(^|\n)tarvex-run: " + crashed + ": stopped by SIGABRT \\([^\n]*\\)\n")))
        << run.err;
    EXPECT_EQ(std::string::npos, run.err.find(crashed, run.err.find(crashed) + 1)) << "one line: " << run.err;
    EXPECT_NE(std::string::npos, run.err.find("2 of 3 files converted into " + folder.Path("out/") +
                                              "; failed: " + folder.Path("in/long.wav")))
        << run.err;
    EXPECT_TRUE(std::regex_search(run.err, std::regex("^(tarvex-run: [^\n]*\n)+$"))) << run.err;
    for (const char* name : {"a.wav", "b.wav"}) {
      const RunResult one =
          RunTarvex({folder.Path(std::string("in/") + name), folder.Path(std::string("single/") + name)});
      ASSERT_TRUE(one.exited && one.status == 0) << one.Describe();
      EXPECT_TRUE(ReadBytes(folder.Path(std::string("single/") + name)) ==
                  ReadBytes(folder.Path(std::string("out/") + name)))
          << name << " differs from its single run";
    }
    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path("out"))) {
      listed.push_back(entry.path().filename().string());
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ((std::vector<std::string>{"a.wav", "b.wav"}), listed) << "nothing of the file that crashed";
  }
}

TEST(RunnerBatchFolder, ATrailingSlashMakesTheFolderWhichGoesAgainIfNothingReachesIt) {
  ScratchFolder folder;
  const std::vector<std::string> inputs = MakeInputs(folder);
  RunResult run = RunTarvex({inputs[0], inputs[1], folder.Path("new/")});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_TRUE(FileExists(folder.Path("new/stereo.wav")));
  EXPECT_TRUE(FileExists(folder.Path("new/mono.wav")));
  EXPECT_NE(std::string::npos, run.err.find("2 files converted into " + folder.Path("new/"))) << run.err;

  run = RunTarvex({inputs.back(), folder.Path("gone/")});
  ASSERT_TRUE(run.exited) << run.Describe();
  EXPECT_EQ(2, run.status);
  EXPECT_FALSE(std::filesystem::exists(folder.Path("gone"))) << "a folder made for nothing stays";
}

TEST(RunnerBatchFolder, InputsOfOneNameAreRefusedBeforeAnyWork) {
  ScratchFolder folder;
  const std::vector<std::string> inputs = MakeInputs(folder);
  std::filesystem::create_directory(folder.Path("other"));
  std::filesystem::copy_file(inputs[0], folder.Path("other/stereo.wav"));
  std::filesystem::create_directory(folder.Path("out"));
  const RunResult run = RunTarvex({inputs[0], folder.Path("other/stereo.wav"), folder.Path("out/")});
  ExpectRefusal(run, "would both become", 1);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path("out")));
}

// A DIR that cannot serve: one that is not a folder is a usage error, with its trailing slash or
// without; one that cannot be made says why mkdir refused.
TEST(RunnerBatchFolder, ADirThatCannotServeIsOneLineWithItsCause) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* mention;
    int status;
  };
  const Case cases[] = {
      {"a_file_with_a_slash", {"IN/good.wav", "OUT/file/"}, "/out/file/' exists and is not a folder", kUsageError},
      {"a_file", {"IN/good.wav", "IN/good.wav", "OUT/file"}, "/out/file' exists and is not a folder", kUsageError},
      {"under_a_missing_folder", {"IN/good.wav", "OUT/none/sub/"}, "(No such file or directory)", kRunFailure},
      {"under_a_file", {"IN/good.wav", "OUT/file/sub/"}, "(Not a directory)", kRunFailure},
      {"where_nothing_is_made", {"IN/good.wav", "/sys/tarvex-batch/"}, "(Operation not permitted)", kRunFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.args.back().rfind("/sys/", 0) == 0 && (mkdir("/sys/tarvex-batch", 0777) == 0 || errno != EPERM)) {
      rmdir("/sys/tarvex-batch");
      continue;  // no sysfs here to refuse it
    }
    ScratchFolder folder;
    ASSERT_NO_FATAL_FAILURE(MakeGoodInput(folder, {"-b", "16"}));
    WriteBytes(folder.Path("out/file"), {1, 2, 3});
    RunRefused(folder, c.args, c.mention, c.status);
  }
}

// Names and a DIR holding line breaks: every line on stderr is one whole message, the total's
// among them, and the total counts its files in words that fit the number.
TEST(RunnerBatchFolder, EveryLineIsOneMessageWhateverTheNames) {
  ScratchFolder folder;
  const std::vector<std::string> inputs = MakeInputs(folder);
  const std::string good = folder.Path("in/a\nb.wav"), broken = folder.Path("in/bro\nken.wav");
  std::filesystem::rename(inputs[0], good);
  std::filesystem::rename(inputs.back(), broken);
  const std::string dir = folder.Path("out\nx/"), shown = folder.Path("out\\nx/");
  struct Case {
    std::vector<std::string> inputs;
    std::string total;
  };
  const Case cases[] = {
      {{good, broken}, "1 of 2 files converted into " + shown + "; failed: " + folder.Path("in/bro\\nken.wav")},
      {{broken}, "0 of 1 file converted into " + shown + "; failed: " + folder.Path("in/bro\\nken.wav")},
      {{good}, "1 file converted into " + shown},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.inputs;
    args.push_back(dir);
    const RunResult run = RunTarvex(args);
    ASSERT_TRUE(run.exited) << run.Describe();
    EXPECT_TRUE(std::regex_search(run.err, std::regex("^(tarvex-run: [^\n]*\n)+$"))) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("tarvex-run: " + c.total + "\n")) << run.err;
  }
}

// IN/a.wav IN/b.wav OUT/ where OUT/a.wav is already there and leads to b.wav in some way.
struct LinkCase {
  const char* name;
  // Made before the run: (where, to what); a link's text starting with '/' is made absolute.
  std::vector<std::pair<std::string, std::string>> links;
  bool hard;     // the last link is a hard one
  bool refused;  // a.wav is refused with one line (b.wav is converted); otherwise both are
};

std::ostream& operator<<(std::ostream& out, const LinkCase& c) { return out << c.name; }

class RunnerBatchLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(RunnerBatchLinks, AnOutputNeverReplacesAnotherInput) {
  const LinkCase& c = GetParam();
  namespace fs = std::filesystem;
  ScratchFolder folder;
  fs::create_directory(folder.Path("in"));
  fs::create_directory(folder.Path("out"));
  ASSERT_TRUE(WriteSound(folder.Path("in/a.wav"), Tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 800, 0.03)));
  ASSERT_TRUE(WriteSound(folder.Path("in/b.wav"), Tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 900, 0.05)));
  for (size_t i = 0; i < c.links.size(); ++i) {
    const auto& [where, to] = c.links[i];
    if (c.hard && i + 1 == c.links.size()) {
      fs::create_hard_link(folder.Path(to), folder.Path(where));
    } else {
      fs::create_symlink(to[0] == '/' ? folder.path + to : to, folder.Path(where));
    }
  }
  const std::vector<uint8_t> b = ReadBytes(folder.Path("in/b.wav"));
  const RunResult run = RunTarvex({"-j", "1", folder.Path("in/a.wav"), folder.Path("in/b.wav"), folder.Path("out/")});
  ASSERT_TRUE(run.exited) << run.Describe();
  EXPECT_EQ(b, ReadBytes(folder.Path("in/b.wav"))) << "the input b.wav was replaced\n" << run.err;
  EXPECT_TRUE(FileExists(folder.Path("out/b.wav"))) << run.err;
  if (c.refused) {
    EXPECT_EQ(1, run.status) << run.Describe();
    EXPECT_TRUE(std::regex_search(run.err, std::regex("(^|\n)tarvex-run: [^\n]*out/a[.]wav: leads to the input " +
                                                      folder.Path("in/b.wav") + "[^\n]*\n")))
        << run.err;
    EXPECT_NE(std::string::npos, run.err.find("1 of 2 files converted")) << run.err;
  } else {
    EXPECT_EQ(0, run.status) << run.Describe();
    Sound a;
    ASSERT_TRUE(ReadSound(folder.Path("out/a.wav"), a));
    EXPECT_EQ(1600, a.frames) << "out/a.wav holds a.wav converted";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, RunnerBatchLinks,
    ::testing::Values(
        LinkCase{"a_link", {{"out/a.wav", "../in/b.wav"}}, false, true},
        LinkCase{"a_chain_of_links", {{"in/c.wav", "b.wav"}, {"out/a.wav", "../in/c.wav"}}, false, true},
        LinkCase{"a_link_through_a_linked_folder", {{"here", "in"}, {"out/a.wav", "../here/b.wav"}}, false, true},
        LinkCase{"an_absolute_link", {{"out/a.wav", "/in/b.wav"}}, false, true},
        LinkCase{"a_hard_link", {{"out/a.wav", "in/b.wav"}}, true, false}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

}  // namespace
