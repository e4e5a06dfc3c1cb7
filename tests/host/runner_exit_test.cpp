// Every way tarvex-run ends leaves no temporary file: each fatal signal at moments spread over a
// run (the saved state's and the output's temporary files among them), a signal that was ignored
// when the program started (nohup), SIGPIPE while an error is printed to a closed pipe, a file
// size limit (SIGXFSZ turned into a write error), address-space limits from too small to enough
// (never "terminate called", always one line), the output's folder renamed during the run,
// standard output redirected into a file cut back by a signal to where the run began writing it,
// a batch's file whose conversion aborts or whose process is killed outright (SIGKILL),
// standard output that cannot be written (--help, --version, the report's table), and standard
// input or output closed at the start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "tests/host/runner_harness.h"

namespace fs = std::filesystem;

namespace {

// 48000 Hz stereo noise, seconds long.
std::string MakeNoise(const ScratchFolder& folder, double seconds) {
  Sound s;
  s.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  s.rate = 48000;
  s.channels = 2;
  s.frames = static_cast<int64_t>(seconds * 48000);
  std::mt19937 noise(7);
  std::uniform_real_distribution<double> level(-0.5, 0.5);
  for (int64_t i = 0; i < 2 * s.frames; ++i) s.samples.push_back(level(noise));
  const std::string path = folder.Path("in.wav");
  EXPECT_TRUE(WriteSound(path, s));
  return path;
}

// No name of the runner's temporary files below the folder.
void ExpectNoTemporaryFile(const ScratchFolder& folder) {
  for (const std::string& entry : folder.Listing()) EXPECT_EQ(std::string::npos, entry.find(".tarvex-")) << entry;
}

struct SignalCase {
  const char* name;
  int signal;
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) { return out << c.name; }

class RunnerFatalSignal : public ::testing::TestWithParam<SignalCase> {};

// The signal at moments spread over a run, from before the handlers are installed to after the
// output is renamed: the run either ends by that signal or succeeds, and leaves no temporary
// file; an output that is there is whole.
TEST_P(RunnerFatalSignal, EndsTheRunByTheSignalAndLeavesNoTemporaryFile) {
  const SignalCase& c = GetParam();
  ScratchFolder folder;
  const std::string in = MakeNoise(folder, 2.0), out = folder.Path("o.wav"), state = folder.Path("s.state");
  const std::vector<std::string> args = {"--up", "8", "--taps", "512", "--save-state", state, in, out};
  const auto begin = std::chrono::steady_clock::now();
  const RunResult plain = RunTarvex(args);
  const long runMicroseconds = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin).count());
  ASSERT_TRUE(plain.exited && plain.status == 0) << plain.Describe();
  std::mt19937 moments(static_cast<unsigned>(c.signal));
  int ended = 0;
  for (int i = 0; i < 12; ++i) {
    fs::remove(out);
    fs::remove(state);
    RunSetup setup;
    // The sanitizer build's runtime would take SIGBUS, SIGSEGV and SIGABRT for faults of its own
    // to report.
    setup.environment = {{"ASAN_OPTIONS", "handle_sigbus=0:handle_segv=0:handle_abort=0"}};
    setup.signal = c.signal;
    setup.delayMicroseconds = static_cast<long>(moments() % static_cast<unsigned>(runMicroseconds + 1));
    const RunResult run = RunTarvexWith(args, setup);
    SCOPED_TRACE("signal after " + std::to_string(setup.delayMicroseconds) + " µs");
    if (run.exited) {
      ASSERT_EQ(0, run.status) << run.Describe();
      Sound s;
      ASSERT_TRUE(ReadSound(out, s));
      EXPECT_EQ(8 * 96000, s.frames);
    } else {
      EXPECT_EQ(c.signal, run.status) << run.Describe();
      ++ended;
    }
    ExpectNoTemporaryFile(folder);
  }
  EXPECT_GT(ended, 0) << "some signal arrived before the end of the run";
}

INSTANTIATE_TEST_SUITE_P(Signals, RunnerFatalSignal,
                         ::testing::Values(SignalCase{"INT", SIGINT}, SignalCase{"TERM", SIGTERM},
                                           SignalCase{"HUP", SIGHUP}, SignalCase{"QUIT", SIGQUIT},
                                           SignalCase{"USR1", SIGUSR1}, SignalCase{"USR2", SIGUSR2},
                                           SignalCase{"ALRM", SIGALRM}, SignalCase{"XCPU", SIGXCPU},
                                           SignalCase{"XFSZ", SIGXFSZ}, SignalCase{"PIPE", SIGPIPE},
                                           SignalCase{"BUS", SIGBUS}, SignalCase{"ABRT", SIGABRT},
                                           SignalCase{"SEGV", SIGSEGV}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RedirectedSignalCase {
  const char* name;
  int signal;
  bool appended;       // stdout opened for appending (>>), else at the file's start (>)
  const char* before;  // what the file holds before the run
};

std::ostream& operator<<(std::ostream& out, const RedirectedSignalCase& c) { return out << c.name; }

class RunnerRedirectedSignal : public ::testing::TestWithParam<RedirectedSignalCase> {};

// Standard output redirected into a file, and the signal once the output has begun: the file is
// cut back to what it held before the run.
TEST_P(RunnerRedirectedSignal, CutsStandardOutputBackToWhereItBegan) {
  const RedirectedSignalCase& c = GetParam();
  ScratchFolder folder;
  // 60 MB of output, written over about half a second.
  const std::string in = MakeNoise(folder, 20.0), redirected = folder.Path("redirected");
  const std::vector<uint8_t> before(c.before, c.before + std::strlen(c.before));
  WriteBytes(redirected, before);
  RunSetup setup;
  setup.stdoutPath = redirected;
  setup.stdoutAppended = c.appended;
  setup.signal = c.signal;
  setup.whileRunning = [&] {
    // Once a mebibyte of the output is there (at most 10 s).
    for (int i = 0; i < 10000 && fs::file_size(redirected) < before.size() + (1 << 20); ++i) usleep(1000);
  };
  const RunResult run = RunTarvexWith({"--up", "16", "--taps", "16384", "-t", "wav", in, "-"}, setup);
  ASSERT_FALSE(run.exited) << run.Describe();
  EXPECT_EQ(c.signal, run.status) << run.Describe();
  EXPECT_TRUE(before == ReadBytes(redirected)) << ReadBytes(redirected).size() << " bytes left";
}

INSTANTIATE_TEST_SUITE_P(Signals, RunnerRedirectedSignal,
                         ::testing::Values(RedirectedSignalCase{"int_into_a_new_file", SIGINT, false, ""},
                                           RedirectedSignalCase{"int_appended_to_a_log", SIGINT, true, "log line\n"},
                                           RedirectedSignalCase{"term_appended_to_a_log", SIGTERM, true, "log\n"},
                                           RedirectedSignalCase{"hup_into_a_new_file", SIGHUP, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// The module's file cut short while the run has it mapped: the next instruction it runs from
// there raises SIGBUS (on whichever thread runs the blocks), which removes the temporary file
// and ends the run by that signal.
TEST(RunnerExit, TheModuleCutShortWhileMappedEndsBySigbusAndLeavesNoTemporaryFile) {
  ScratchFolder folder;
  const std::string in = MakeNoise(folder, 4.0), out = folder.Path("out/o.wav"), module = folder.Path("module.so");
  fs::create_directory(folder.Path("out"));
  fs::copy_file(TARVEX_MODULE_PATH, module);
  RunSetup setup;
  // The sanitizer build's runtime would take the fault for a report of its own.
  setup.environment = {{"ASAN_OPTIONS", "handle_sigbus=0"}};
  setup.whileRunning = [&] {
    // Once the output's temporary file is there (at most 10 s): the blocks are being run.
    for (int i = 0; i < 10000 && fs::is_empty(folder.Path("out")); ++i) usleep(1000);
    fs::resize_file(module, 0);
  };
  const RunResult run =
      RunTarvexWith({"--plugin", module, "--up", "16", "--taps", "16384", "--threads", "2", in, out}, setup);
  ASSERT_FALSE(run.exited) << run.Describe();
  EXPECT_EQ(SIGBUS, run.status) << run.Describe();
  EXPECT_TRUE(fs::is_empty(folder.Path("out"))) << "no temporary file, no output";
}

// A batch into a new DIR/ that a fatal signal sent to it alone ends: the signal is passed on to
// the processes that convert its files, and the folder goes when no file has reached it (the
// signal while the first output is still a temporary file, or while two are written at once),
// and stays with the files that have (the signal while the second is written, the first in place).
TEST(RunnerExit, ASignalRemovesTheBatchFolderNoFileReached) {
  struct Case {
    bool firstInPlace;
    const char* threads;  // 2: two files written at once
  };
  for (const int sig : {SIGINT, SIGTERM}) {
    for (const Case& c : {Case{false, "1"}, Case{true, "1"}, Case{false, "2"}}) {
      const bool firstInPlace = c.firstInPlace;
      SCOPED_TRACE(std::string(strsignal(sig)) + (firstInPlace ? ", the first file in place" : ", no file in place") +
                   ", -j " + c.threads);
      ScratchFolder folder;
      const std::string in = MakeNoise(folder, 4.0), small = folder.Path("small.wav"), dir = folder.Path("new/");
      Sound s;
      s.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      s.rate = 48000;
      s.channels = 1;
      s.frames = 100;
      s.samples.assign(100, 0.1);
      ASSERT_TRUE(WriteSound(small, s));
      std::vector<std::string> args = {"--up", "16", "--taps", "16384", "-j", c.threads, in, dir};
      if (firstInPlace) args.insert(args.end() - 2, small);
      if (c.threads[0] == '2') {
        fs::copy_file(in, folder.Path("in2.wav"));
        args.insert(args.end() - 1, folder.Path("in2.wav"));
      }
      RunSetup setup;
      setup.whileRunning = [&] {
        // Until the long input's temporary file is there (at most 10 s): its blocks are being run.
        for (int i = 0; i < 10000; ++i) {
          std::error_code ignored;
          bool writing = false;
          for (const auto& entry : fs::directory_iterator(folder.Path("new"), ignored)) {
            writing = writing || entry.path().filename().string().rfind(".tarvex-", 0) == 0;
          }
          if (writing && (!firstInPlace || fs::exists(folder.Path("new/small.wav")))) break;
          usleep(1000);
        }
      };
      setup.signal = sig;
      const RunResult run = RunTarvexWith(args, setup);
      ASSERT_FALSE(run.exited) << run.Describe();
      EXPECT_EQ(sig, run.status) << run.Describe();
      if (firstInPlace) {
        EXPECT_TRUE(FileExists(folder.Path("new/small.wav")));
      } else {
        EXPECT_FALSE(fs::exists(folder.Path("new"))) << "a folder no file reached stays";
      }
      ExpectNoTemporaryFile(folder);
    }
  }
}

// A library that aborts while it writes (libsndfile's double free in sf_close does so, on the
// thread that closes the file): the temporary files go and a single run ends by SIGABRT; in a
// batch each file's conversion has a process of its own, so each file fails alone, with a line,
// and the batch ends with its status.
TEST(RunnerExit, AnAbortWhileWritingLeavesNoTemporaryFile) {
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "a batch" : "a single run");
    ScratchFolder folder;
    const std::string in = MakeNoise(folder, 0.5), other = folder.Path("other.wav");
    fs::copy_file(in, other);
    fs::create_directory(folder.Path("out"));
    const std::vector<std::string> args = batch ? std::vector<std::string>{"-j", "2", in, other, folder.Path("out/")}
                                                : std::vector<std::string>{in, folder.Path("out/o.wav")};
    RunSetup setup;
    setup.environment = {{"LD_PRELOAD", TARVEX_WRITE_FAILURE_SHIM},
                         {"TARVEX_TEST_ABORTING_WRITE", "3"},
                         {"ASAN_OPTIONS", "verify_asan_link_order=0:handle_abort=0"}};
    const RunResult run = RunTarvexWith(args, setup);
    if (batch) {
      ASSERT_TRUE(run.exited) << run.Describe();
      EXPECT_EQ(2, run.status) << run.Describe();
      for (const std::string& file : {in, other}) {
        EXPECT_NE(std::string::npos, run.err.find(file + " -> " + folder.Path("out/") +
                                                  fs::path(file).filename().string() + ": stopped by SIGABRT"))
            << run.err;
      }
      EXPECT_NE(std::string::npos, run.err.find("0 of 2 files converted")) << run.err;
    } else {
      ASSERT_FALSE(run.exited) << run.Describe();
      EXPECT_EQ(SIGABRT, run.status) << run.Describe();
    }
    EXPECT_TRUE(fs::is_empty(folder.Path("out"))) << "no temporary file, no output";
  }
}

// The processes whose parent is a child of this one: a batch's processes for its files.
std::vector<pid_t> Grandchildren() {
  auto parentOf = [](const std::string& pid) -> pid_t {
    std::ifstream stat("/proc/" + pid + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t name = text.rfind(')');
    if (name == std::string::npos) return -1;
    std::istringstream fields(text.substr(name + 1));
    std::string state;
    pid_t parent = -1;
    fields >> state >> parent;
    return parent;
  };
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t parent = parentOf(pid);
    if (parent > 0 && parentOf(std::to_string(parent)) == getpid()) found.push_back(std::stoi(pid));
  }
  return found;
}

// The batch's temporary files, below the folder.
bool AnyTemporaryFile(const ScratchFolder& folder) {
  for (const std::string& entry : folder.Listing()) {
    if (entry.find(".tarvex-") != std::string::npos) return true;
  }
  return false;
}

// SIGKILL, which no handler sees, while a file of a batch is written: sent to that file's
// process, the batch removes the temporary file the process told it of, names the file in one
// line and goes on with the others; sent to the batch itself, its processes are ended by SIGTERM
// and remove their own.
TEST(RunnerExit, AKilledProcessOfABatchLeavesNoTemporaryFile) {
  for (const bool batchKilled : {false, true}) {
    SCOPED_TRACE(batchKilled ? "the batch killed" : "a file's process killed");
    ScratchFolder folder;
    const std::string in = MakeNoise(folder, 4.0), small = folder.Path("small.wav");
    Sound s;
    s.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    s.rate = 48000;
    s.channels = 1;
    s.frames = 100;
    s.samples.assign(100, 0.1);
    ASSERT_TRUE(WriteSound(small, s));
    fs::create_directory(folder.Path("out"));
    RunSetup setup;
    std::vector<pid_t> processes;
    setup.whileRunning = [&] {
      // Once the long input's temporary file is there (at most 10 s).
      for (int i = 0; i < 10000 && !AnyTemporaryFile(folder); ++i) usleep(1000);
      processes = Grandchildren();
      if (!batchKilled) {
        for (const pid_t pid : processes) kill(pid, SIGKILL);
      }
    };
    if (batchKilled) setup.signal = SIGKILL;
    const RunResult run =
        RunTarvexWith({"--up", "16", "--taps", "16384", "-j", "1", in, small, folder.Path("out/")}, setup);
    if (batchKilled) {
      ASSERT_FALSE(run.exited) << run.Describe();
      EXPECT_EQ(SIGKILL, run.status) << run.Describe();
      // The orphaned process ends on its own time (at most 10 s), before its file is done.
      ASSERT_FALSE(processes.empty());
      for (const pid_t pid : processes) {
        for (int i = 0; i < 10000 && kill(pid, 0) == 0; ++i) usleep(1000);
      }
      EXPECT_FALSE(FileExists(folder.Path("out/in.wav"))) << "the batch's process went on alone";
    } else {
      ASSERT_TRUE(run.exited) << run.Describe();
      EXPECT_EQ(2, run.status) << run.Describe();
      EXPECT_NE(std::string::npos, run.err.find(in + " -> " + folder.Path("out/in.wav") + ": stopped by SIGKILL"))
          << run.err;
      EXPECT_NE(std::string::npos, run.err.find("1 of 2 files converted")) << run.err;
      EXPECT_TRUE(FileExists(folder.Path("out/small.wav"))) << run.err;
    }
    ExpectNoTemporaryFile(folder);
  }
}

// nohup leaves SIGHUP ignored, a shell's background job SIGINT: the run goes on and succeeds.
TEST(RunnerExit, ASignalIgnoredAtTheStartStaysIgnored) {
  for (const int sig : {SIGHUP, SIGINT}) {
    ScratchFolder folder;
    const std::string in = MakeNoise(folder, 1.0), out = folder.Path("o.wav");
    RunSetup setup;
    setup.ignoredSignals = {sig};
    setup.signal = sig;
    setup.delayMicroseconds = 5000;
    const RunResult run = RunTarvexWith({"--up", "8", "--taps", "512", in, out}, setup);
    ASSERT_TRUE(run.exited && run.status == 0) << strsignal(sig) << ": " << run.Describe();
    EXPECT_TRUE(FileExists(out));
  }
}

// A write failing while stderr is a pipe nobody reads: printing the error raises SIGPIPE, which
// must not end the program before it removes its temporary file.
TEST(RunnerExit, AnErrorPrintedIntoAClosedPipeStillRemovesTheTemporaryFile) {
  ScratchFolder folder;
  const std::string in = MakeNoise(folder, 0.5), out = folder.Path("o.wav");
  RunSetup setup;
  setup.environment = FailingWrites(2);
  setup.closedStderr = true;
  const RunResult run = RunTarvexWith({in, out}, setup);
  ASSERT_TRUE(run.exited) << run.Describe();
  EXPECT_EQ(2, run.status);
  EXPECT_EQ((std::vector<std::string>{"in.wav"}), folder.Listing());
}

// Past the file size limit the kernel sends SIGXFSZ; the write fails with EFBIG instead, and the
// run fails with one line.
TEST(RunnerExit, AFileSizeLimitIsAWriteError) {
  ScratchFolder folder;
  const std::string in = MakeNoise(folder, 0.5), out = folder.Path("o.wav");
  RunSetup setup;
  setup.fileSize = 100000;
  ExpectRefusal(RunTarvexWith({in, out}, setup), "File too large", kRunFailure);
  EXPECT_EQ((std::vector<std::string>{"in.wav"}), folder.Listing());
}

// From an address space too small to start to one that is enough: every run fails with one line
// ("out of memory" where an allocation fails) or succeeds with a whole file, and none leaves a
// temporary file; runs that cannot start as many threads run on fewer.
TEST(RunnerExit, AddressSpaceLimitsFailWithOneLineOrSucceed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than any limit here";
#endif
  ScratchFolder folder;
  const std::string in = MakeNoise(folder, 0.5), out = folder.Path("o.wav");
  int failures = 0, successes = 0;
  for (long long megabytes = 8; megabytes <= 512; megabytes = megabytes * 5 / 4) {
    fs::remove(out);
    RunSetup setup;
    setup.addressSpace = megabytes << 20;
    const RunResult run = RunTarvexWith({"--up", "64", "--taps", "4096", "--threads", "2", in, out}, setup);
    SCOPED_TRACE(std::to_string(megabytes) + " MiB");
    ASSERT_TRUE(run.exited) << run.Describe();
    // Too small for the dynamic loader to map the libraries: the program never started.
    if (run.status == 127 && run.err.find("error while loading shared libraries") != std::string::npos) continue;
    if (run.status == 0) {
      ++successes;
      Sound s;
      ASSERT_TRUE(ReadSound(out, s));
      EXPECT_EQ(64 * 24000, s.frames);
    } else {
      ++failures;
      EXPECT_EQ(2, run.status) << run.Describe();
      EXPECT_EQ(0u, run.err.rfind("tarvex-run: ", 0)) << run.err;
      EXPECT_EQ(run.err.size() - 1, run.err.find('\n')) << "one line: " << run.err;
      EXPECT_EQ(std::string::npos, run.err.find("terminate")) << run.err;
    }
    ExpectNoTemporaryFile(folder);
  }
  EXPECT_GT(failures, 0) << "the smallest limit is too small";
  EXPECT_GT(successes, 0) << "the largest limit is enough";
}

// A batch under the same limits: the threads it cannot start leave the files to those it can;
// whatever fails is named and the run ends with an exit status, never by terminate, and no
// temporary file is left.
TEST(RunnerExit, ABatchUnderAddressSpaceLimitsEndsWithAStatus) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than any limit here";
#endif
  ScratchFolder folder;
  const std::string in = MakeNoise(folder, 0.2);
  std::vector<std::string> inputs;
  for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
    fs::copy_file(in, folder.Path(name));
    inputs.push_back(folder.Path(name));
  }
  int successes = 0;
  for (long long megabytes = 16; megabytes <= 512; megabytes = megabytes * 5 / 4) {
    fs::remove_all(folder.Path("out"));
    std::vector<std::string> args = {"-q", "--up", "16", "--taps", "4096", "-j", "4"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.push_back(folder.Path("out/"));
    RunSetup setup;
    setup.addressSpace = megabytes << 20;
    const RunResult run = RunTarvexWith(args, setup);
    SCOPED_TRACE(std::to_string(megabytes) + " MiB");
    ASSERT_TRUE(run.exited) << run.Describe();
    if (run.status == 127 && run.err.find("error while loading shared libraries") != std::string::npos) continue;
    EXPECT_TRUE(run.status == 0 || run.status == 2) << run.Describe();
    EXPECT_EQ(std::string::npos, run.err.find("terminate")) << run.err;
    EXPECT_EQ(std::string::npos, run.err.find("unexpected")) << run.err;
    successes += run.status == 0;
    ExpectNoTemporaryFile(folder);
  }
  EXPECT_GT(successes, 0) << "the largest limit is enough";
}

// The output's folder renamed while the run writes into it: the run fails, and neither the
// folder's new place nor its old name holds a temporary file or an output.
TEST(RunnerExit, TheOutputsFolderMovedDuringTheRunFailsAndLeavesNothing) {
  ScratchFolder folder;
  const std::string in = MakeNoise(folder, 2.0);
  fs::create_directory(folder.Path("out"));
  RunSetup setup;
  setup.whileRunning = [&] {
    // Once the output's temporary file is there (at most 10 s).
    for (int i = 0; i < 10000 && fs::is_empty(folder.Path("out")); ++i) usleep(1000);
    fs::rename(folder.Path("out"), folder.Path("moved"));
  };
  const RunResult run = RunTarvexWith({"--up", "16", "--taps", "16384", in, folder.Path("out/o.wav")}, setup);
  ExpectRefusal(run, "was moved or removed", kRunFailure);
  EXPECT_EQ((std::vector<std::string>{"in.wav", "moved"}), folder.Listing());
}

// --help, --version and the report's table into a full device: exit 2 with one line.
TEST(RunnerExit, StandardOutputThatCannotBeWrittenIsAFailure) {
  ScratchFolder folder;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"--version"}, {"--report", folder.Path("report")}}) {
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full here";
    close(full);
    RunSetup setup;
    setup.stdoutPath = "/dev/full";
    const RunResult run = RunTarvexWith(args, setup);
    ASSERT_TRUE(run.exited) << args[0] << ": " << run.Describe();
    EXPECT_EQ(2, run.status) << args[0];
    EXPECT_NE(std::string::npos, run.err.find("tarvex-run: cannot write the standard output")) << run.err;
    EXPECT_EQ(run.err.size() - 1, run.err.find('\n')) << "one line: " << run.err;
  }
}

// Standard input or output closed when the program starts: a run that needs it fails with one
// line that names that cause (not what libsndfile makes of a descriptor that some other file has
// taken), and makes nothing: no output, no saved state.
TEST(RunnerExit, AClosedStandardStreamIsNamedAsTheCause) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // with the placeholders of ScratchArgs
    const char* closing;            // the shell's redirection
    const char* mention;
  };
  const Case cases[] = {
      {"output", {"-q", "-t", "wav", "IN/good.wav", "-"}, ">&-", "standard output: is closed"},
      {"output_with_a_state",
       {"-q", "--save-state", "OUT/s.state", "-t", "wav", "IN/good.wav", "-"},
       ">&-",
       "standard output: is closed"},
      {"input", {"-q", "-", "OUT/o.wav"}, "<&-", "standard input: is closed"},
      {"help", {"--help"}, ">&-", "cannot write the standard output (it is closed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder, logs;
    ASSERT_NO_FATAL_FAILURE(MakeGoodInput(folder, {"-b", "16"}));
    const std::vector<std::string> before = folder.Listing();
    std::vector<std::string> argv = {
        "/bin/sh",
        "-c",
        std::string("\"$@\" ") + c.closing + " 2>" + logs.Path("err") + "; echo $? >" + logs.Path("status"),
        "sh",
        TARVEX_RUN_PATH};
    if (!std::string(TARVEX_MODULE_PATH).empty()) argv.insert(argv.end(), {"--plugin", TARVEX_MODULE_PATH});
    for (const std::string& a : ScratchArgs(c.args, folder)) argv.push_back(a);
    ASSERT_TRUE(RunProgram(argv));
    const std::vector<uint8_t> status = ReadBytes(logs.Path("status")), err = ReadBytes(logs.Path("err"));
    const std::string said(err.begin(), err.end());
    EXPECT_EQ("2\n", std::string(status.begin(), status.end())) << said;
    EXPECT_EQ(0u, said.rfind("tarvex-run: ", 0)) << said;
    EXPECT_NE(std::string::npos, said.find(c.mention)) << said;
    EXPECT_EQ(said.size() - 1, said.find('\n')) << "one line: " << said;
    EXPECT_EQ(before, folder.Listing());
  }
}

}  // namespace
