// tarvex-run's commit of an output: never exit 0 over a damaged file, and never a good file
// replaced by a damaged one. A write fails at every write of a run in turn (the LD_PRELOAD shim
// of write_failure_shim.cpp), in every container, those inside the encoder's last frames and the
// header rewrite included; an fsync fails; OUT is a link (followed to its file, the link kept), a
// link to a pipe (refused); the mode of a replaced file is kept; a name of 255 bytes and a path
// of 4095 bytes are written.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "tests/host/runner_harness.h"

namespace fs = std::filesystem;

namespace {

// 8000 Hz stereo 16-bit, seconds long, two tones of the given pitch.
void MakeTones(const std::string& path, const char* seconds, const char* pitch) {
  std::string log;
  ASSERT_TRUE(RunProgram({TARVEX_SOX_PATH, "-n", "-r", "8000", "-c", "2", "-b", "16", path, "synth", seconds, "sine",
                          pitch, "sine", "1000"},
                         &log))
      << log;
}

struct ContainerCase {
  const char* name;
  const char* out;  // OUT's name: the container from its extension
};

std::ostream& operator<<(std::ostream& out, const ContainerCase& c) { return out << c.name; }

class RunnerCommit : public ::testing::TestWithParam<ContainerCase> {};

// The old output stays as it was, byte for byte, whichever write fails; no temporary file is
// left; the saved state appears only with the output. Once n is past the run's last write, the
// run succeeds.
TEST_P(RunnerCommit, AWriteFailingAnywhereLeavesTheOldOutputAndNoState) {
  const ContainerCase& c = GetParam();
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), old = folder.Path("old.wav"), out = folder.Path(c.out),
                    state = folder.Path("s.state");
  MakeTones(old, "0.1", "300");
  MakeTones(in, "0.25", "440");
  const RunResult first = RunTarvex({old, out});
  ASSERT_TRUE(first.exited && first.status == 0) << first.Describe();
  const std::vector<uint8_t> good = ReadBytes(out);
  const std::vector<std::string> listing = folder.Listing();

  int failures = 0;
  bool succeeded = false;
  for (int n = 1; n <= 3000 && !succeeded; ++n) {
    RunSetup setup;
    setup.environment = FailingWrites(n);
    const RunResult run = RunTarvexWith({"--save-state", state, in, out}, setup);
    if (run.exited && run.status == 0) {
      succeeded = true;
      break;
    }
    SCOPED_TRACE("write " + std::to_string(n) + " failing");
    ExpectRefusal(run, "No space left on device", kRunFailure);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(good, ReadBytes(out)) << "the old output is untouched";
    ASSERT_EQ(listing, folder.Listing()) << "no temporary file, no saved state";
    ++failures;
  }
  ASSERT_TRUE(succeeded) << "the run succeeds once no write fails";
  EXPECT_GE(failures, 3) << "the sweep met the state, the samples and the closing writes";
  Sound s;
  ASSERT_TRUE(ReadSound(out, s));
  EXPECT_EQ(4000, s.frames);
  EXPECT_EQ(16000, s.rate);
  EXPECT_TRUE(FileExists(state));
}

INSTANTIATE_TEST_SUITE_P(Containers, RunnerCommit,
                         ::testing::Values(ContainerCase{"wav", "o.wav"}, ContainerCase{"aiff", "o.aiff"},
                                           ContainerCase{"caf", "o.caf"}, ContainerCase{"w64", "o.w64"},
                                           ContainerCase{"rf64", "o.rf64"}, ContainerCase{"flac", "o.flac"},
                                           ContainerCase{"ogg", "o.ogg"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunnerCommitDurability, AFailingFsyncLeavesTheOldOutput) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), out = folder.Path("o.wav");
  MakeTones(in, "0.1", "440");
  MakeTones(out, "0.1", "300");
  const std::vector<uint8_t> good = ReadBytes(out);
  const std::vector<std::string> listing = folder.Listing();
  RunSetup setup;
  setup.environment = FailingWrites(0);
  ExpectRefusal(RunTarvexWith({in, out}, setup), "Input/output error", kRunFailure);
  EXPECT_EQ(good, ReadBytes(out));
  EXPECT_EQ(listing, folder.Listing());
}

// OUT through a link: the file it leads to is replaced, with the temporary file beside it (a
// temporary file beside the link could not be renamed across folders, and renaming over the
// link would replace the link); the link stays a link.
TEST(RunnerCommitLinks, ALinkIsFollowedToItsFileAndKept) {
  ScratchFolder folder;
  fs::create_directory(folder.Path("links"));
  fs::create_directory(folder.Path("files"));
  const std::string in = folder.Path("in.wav");
  MakeTones(in, "0.1", "440");
  MakeTones(folder.Path("files/o.wav"), "0.05", "300");
  fs::create_symlink("../files/o.wav", folder.Path("links/o.wav"));
  fs::create_symlink("../files/new.wav", folder.Path("links/new.wav"));  // leads to no file yet
  for (const char* name : {"links/o.wav", "links/new.wav"}) {
    const RunResult run = RunTarvex({in, folder.Path(name)});
    ASSERT_TRUE(run.exited && run.status == 0) << name << ": " << run.Describe();
    EXPECT_TRUE(fs::is_symlink(folder.Path(name))) << name;
  }
  for (const char* name : {"files/o.wav", "files/new.wav"}) {
    Sound s;
    ASSERT_TRUE(ReadSound(folder.Path(name), s)) << name;
    EXPECT_EQ(1600, s.frames) << name;
  }
  EXPECT_EQ((std::vector<std::string>{"files", "files/new.wav", "files/o.wav", "in.wav", "links", "links/new.wav",
                                      "links/o.wav"}),
            folder.Listing());
}

// A link that leads to the standard output when it is a pipe, or to a pipe of the folder's own,
// is refused before any work: nothing is replaced, the link stays.
TEST(RunnerCommitLinks, ALinkToAPipeOrTheStandardOutputIsRefused) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav");
  MakeTones(in, "0.1", "440");
  ASSERT_EQ(0, mkfifo(folder.Path("fifo").c_str(), 0644));
  fs::create_symlink("/proc/self/fd/1", folder.Path("fd1.wav"));
  fs::create_symlink("/dev/stdout", folder.Path("stdout.wav"));
  fs::create_symlink("fifo", folder.Path("fifo.wav"));
  const std::vector<std::string> listing = folder.Listing();
  for (const char* name : {"fd1.wav", "stdout.wav", "fifo.wav"}) {
    SCOPED_TRACE(name);
    RunSetup setup;
    setup.stdoutPipe = true;
    ExpectRefusal(RunTarvexWith({in, folder.Path(name)}, setup), "leads to a FIFO (a pipe), not a regular file",
                  kRunFailure);
    EXPECT_TRUE(fs::is_symlink(folder.Path(name)));
    EXPECT_EQ(listing, folder.Listing());
  }
}

TEST(RunnerCommitMode, AReplacedFileKeepsItsMode) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), out = folder.Path("o.wav");
  MakeTones(in, "0.1", "440");
  MakeTones(out, "0.05", "300");
  ASSERT_EQ(0, chmod(out.c_str(), 0640));
  const RunResult run = RunTarvex({in, out});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  struct stat st;
  ASSERT_EQ(0, stat(out.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

// A name holding a line break is written as named and shown escaped in the summary, whose
// lines stay one each.
TEST(RunnerCommitNames, ANameWithALineBreakIsShownEscaped) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav"), out = folder.Path("o\nk.wav");
  MakeTones(in, "0.05", "440");
  const RunResult run = RunTarvex({in, out});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_TRUE(FileExists(out));
  EXPECT_NE(std::string::npos, run.err.find("-> " + folder.Path("o\\nk.wav") + "\n")) << run.err;
  EXPECT_EQ(std::string::npos, run.err.find("o\nk.wav")) << run.err;
}

// The longest name a folder holds, and the longest path the system takes (PATH_MAX less its
// terminating zero), as OUT.
TEST(RunnerCommitNames, TheLongestNameAndPathAreWritten) {
  ScratchFolder folder;
  const std::string in = folder.Path("in.wav");
  MakeTones(in, "0.05", "440");
  const std::string longName = folder.Path(std::string(NAME_MAX - 4, 'n') + ".wav");
  std::string deep = folder.path;
  while (deep.size() + 1 + 200 + 1 + 10 < PATH_MAX - 1) {
    deep += "/" + std::string(200, 'd');
    ASSERT_TRUE(fs::create_directory(deep)) << deep.size();
  }
  const std::string longPath = deep + "/" + std::string(PATH_MAX - 1 - deep.size() - 1 - 4, 'p') + ".wav";
  ASSERT_EQ(static_cast<size_t>(PATH_MAX - 1), longPath.size());
  for (const std::string& out : {longName, longPath}) {
    const RunResult run = RunTarvex({in, out});
    ASSERT_TRUE(run.exited && run.status == 0) << out.size() << " bytes: " << run.Describe();
    Sound s;
    ASSERT_TRUE(ReadSound(out, s));
    EXPECT_EQ(800, s.frames);
  }
  for (const std::string& entry : folder.Listing()) EXPECT_EQ(std::string::npos, entry.find(".tarvex-")) << entry;
}

}  // namespace
