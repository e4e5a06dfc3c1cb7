/*
 * Runs the program under test in child processes and supplies the files, sound data and reference
 * values its tests compare against. Runs go through one fork-and-exec routine, which applies a
 * RunSetup in the child and gathers exit state, stdout and stderr into a RunResult; the terminal
 * run has its own fork, because its stderr must be drained from a pseudo-terminal while the child
 * lives. Refusal checks build on those runs and compare folder listings taken before and after.
 * Sound files pass through libsndfile as interleaved samples, and the last functions compute an
 * upsampled signal directly together with the rounding error a double result may show.
 */
#include "tests/host/runner_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sndfile.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dsp/dsp.h"
#include "dsp/engine.h"

namespace fs = std::filesystem;

namespace {

// The child wrote through a duplicate of this descriptor, which shares the file offset, so the
// offset stands at the end of its output until it is rewound. The caller still closes the file.
std::string Slurp(FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

// Output goes to temporary files by default, so a child that prints a lot cannot block on a full
// pipe while the parent merely waits. The signal, the action and the time limit are all carried
// out by the parent.
RunResult Spawn(const std::vector<std::string>& argv, bool dropPluginVariable, const RunSetup& setup = RunSetup()) {
  RunResult result;
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) return result;
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (setup.stdoutPipe && pipe(outPipe) != 0) return result;
  if (setup.closedStderr && pipe(errPipe) != 0) return result;
  std::vector<char*> words;
  for (const std::string& w : argv) words.push_back(const_cast<char*>(w.c_str()));
  words.push_back(nullptr);
  // Closed by the child's exec: a signal or action timed from the start lands on the runner,
  // never on the forked test process, whose handlers (the sanitizers') would take it.
  int execPipe[2] = {-1, -1};
  // Without any of these three the exec pipe stays at -1 and the parent goes straight on to
  // waiting.
  const bool timed = setup.signal != 0 || setup.whileRunning || setup.limitMicroseconds > 0;
  if (timed && pipe2(execPipe, O_CLOEXEC) != 0) return result;
  // Pending stdio text is written out first, so that the child does not inherit a copy of it.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // There is no O_CREAT, so the path must already exist. A failed open also gives -1, and stdout
    // then falls back to the temporary file.
    const int named = setup.stdoutPath.empty() ? -1 : open(setup.stdoutPath.c_str(), O_WRONLY | (setup.stdoutAppended ? O_APPEND : 0));
    dup2(setup.stdoutPipe ? outPipe[1] : named >= 0 ? named : fileno(out), 1);
    if (named > 2) close(named);
    dup2(setup.closedStderr ? errPipe[1] : fileno(err), 2);
    // The child must not keep the read end of its own stderr pipe, or its writes would still have
    // a reader and not fail. Unused ends are -1 and skipped by the same test that spares
    // descriptors 0 to 2.
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
      if (fd > 2) close(fd);
    }
    // Removed before the setup's own variables are set, so a test can still supply a value for it.
    if (dropPluginVariable) unsetenv("TARVEX_PLUGIN");
    for (const auto& [name, value] : setup.environment) setenv(name.c_str(), value.c_str(), 1);
    // An ignored signal stays ignored across exec, whereas a handler would be reset.
    for (int sig : setup.ignoredSignals) signal(sig, SIG_IGN);
    // Both limits are set after the fork and survive exec, so they bind the program but not the
    // test process.
    if (setup.addressSpace > 0) {
      const struct rlimit limit = {static_cast<rlim_t>(setup.addressSpace), static_cast<rlim_t>(setup.addressSpace)};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (setup.fileSize > 0) {
      const struct rlimit limit = {static_cast<rlim_t>(setup.fileSize), static_cast<rlim_t>(setup.fileSize)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(words[0], words.data());
    // Reached only if execv failed. _exit skips the test process's exit handlers, and the caller
    // sees an ordinary exit with status 127.
    _exit(127);
  }
  // While the parent held a write end, its read loop below would never see the end of the output.
  if (outPipe[1] >= 0) close(outPipe[1]);
  if (errPipe[1] >= 0) close(errPipe[1]);
  if (errPipe[0] >= 0) close(errPipe[0]);  // a reader that went away
  // Closed before the read below, which would otherwise wait for ever on the parent's own copy.
  if (execPipe[1] >= 0) close(execPipe[1]);
  if (execPipe[0] >= 0) {
    char byte;
    // Nothing is ever written here: read returns 0 once exec, or the child's death, closes the
    // last write end. Only an interrupted call is repeated.
    while (read(execPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(execPipe[0]);
  }
  if (child > 0 && timed) {
    // The delay counts from the exec. The action then runs to its end in this process before the
    // signal is sent.
    usleep(static_cast<useconds_t>(setup.delayMicroseconds));
    if (setup.whileRunning) setup.whileRunning();
    if (setup.signal != 0) kill(child, setup.signal);
  }
  int status = 0;
  bool reaped = false;
  if (child > 0 && setup.limitMicroseconds > 0) {
    // Polled, so that a run that ends in time is not waited for.
    const auto start = std::chrono::steady_clock::now();
    // The clock starts here, after the delay and the action. On a timeout reaped stays false, so
    // the waitpid further down collects the killed child and the result shows signal 9 rather than
    // an exit.
    while (!(reaped = waitpid(child, &status, WNOHANG) == child)) {
      if (std::chrono::steady_clock::now() - start > std::chrono::microseconds(setup.limitMicroseconds)) {
        kill(child, SIGKILL);
        break;
      }
      usleep(10 * 1000);
    }
  }
  // Drained before the blocking wait below, since a child stuck on a full pipe would never end.
  // End of file comes when the last write end is closed.
  if (outPipe[0] >= 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(outPipe[0], buffer, sizeof buffer)) != 0) {
      if (n > 0) result.out.append(buffer, static_cast<size_t>(n));
      if (n < 0 && errno != EINTR) break;
    }
    close(outPipe[0]);
  }
  // A child already collected by the polling loop must not be waited for again, as that call would
  // fail and lose its status.
  if (child > 0 && (reaped || waitpid(child, &status, 0) == child)) {
    result.exited = WIFEXITED(status);
    // One field with two meanings: the exit code if exited is true, otherwise the number of the
    // signal that ended the child.
    result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  }
  if (!setup.stdoutPipe) result.out = Slurp(out);
  result.err = Slurp(err);
  std::fclose(out);
  std::fclose(err);
  return result;
}

}  // namespace

std::string RunResult::Describe() const {
  return std::string(exited ? "exit " : "signal ") + std::to_string(status) + "\n--- stdout:\n" + out +
         "--- stderr:\n" + err;
}

// Replaces a marker only at the very start of an argument: "IN/good.wav" becomes the folder's in/
// path plus "good.wav", while "--x=IN/a" stays as it is.
std::vector<std::string> ScratchArgs(const std::vector<std::string>& args, const ScratchFolder& folder) {
  std::vector<std::string> out;
  for (std::string a : args) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"IN/", folder.Path("in/")},
                                     {"OUT/", folder.Path("out/")},
                                     {"DIR/", folder.Path("")}}) {
      if (a.rfind(key, 0) == 0) a = value + a.substr(key.size());
    }
    out.push_back(a);
  }
  return out;
}

// The ASSERT leaves only this function, so a caller carries on after a run that ended by a signal.
void ExpectRefusal(const RunResult& run, const std::string& mention, int status) {
  ASSERT_TRUE(run.exited) << run.Describe();
  EXPECT_EQ(status, run.status) << run.Describe();
  EXPECT_EQ("", run.out);
  EXPECT_EQ(0u, run.err.rfind("tarvex-run: ", 0)) << run.err;
  // The first newline must be the last character: "tarvex-run: x\n" has 14 characters and its
  // newline at 13. For empty text both sides wrap to npos and agree, so it is the prefix check
  // above that catches it.
  EXPECT_EQ(run.err.size() - 1, run.err.find('\n')) << "exactly one line: " << run.err;
  EXPECT_NE(std::string::npos, run.err.find(mention)) << run.err;
}

// Makes a stereo file of 0.1 s at 8000 Hz, 800 frames, with one sine per channel so that swapped
// channels would show. The encoding options stand just before the output name because sox applies
// format options to the file that follows them.
void MakeGoodInput(const ScratchFolder& folder, const std::vector<std::string>& soxEncoding) {
  std::error_code ignored;
  std::filesystem::create_directory(folder.Path("in"), ignored);
  std::filesystem::create_directory(folder.Path("out"), ignored);
  std::vector<std::string> argv = {TARVEX_SOX_PATH, "-n", "-r", "8000", "-c", "2"};
  argv.insert(argv.end(), soxEncoding.begin(), soxEncoding.end());
  argv.insert(argv.end(), {folder.Path("in/good.wav"), "synth", "0.1", "sine", "440", "sine", "1000"});
  std::string log;
  ASSERT_TRUE(RunProgram(argv, &log)) << log;
}

RunResult RunRefused(const ScratchFolder& folder, const std::vector<std::string>& args, const std::string& mention,
                     int status) {
  // Listings hold names only, so the comparison notices files that appear or vanish, not changed
  // contents.
  const std::vector<std::string> before = folder.Listing();
  const RunResult run = RunTarvex(ScratchArgs(args, folder));
  ExpectRefusal(run, mention, status);
  EXPECT_EQ(before, folder.Listing()) << "nothing may be made, left or removed";
  return run;
}

namespace {
// The program and the built module it is to load; the native build's runner, which loads none,
// alone.
std::vector<std::string> RunnerWithModule() {
  if (std::string(TARVEX_MODULE_PATH).empty()) return {TARVEX_RUN_PATH};
  return {TARVEX_RUN_PATH, "--plugin", TARVEX_MODULE_PATH};
}
}  // namespace

// A caller's own --plugin, matched by prefix so that "--plugin=path" counts too, suppresses the
// default one. With usePlugin false the environment variable is dropped as well, leaving the
// program neither source of a module.
RunResult RunTarvex(const std::vector<std::string>& args, bool usePlugin) {
  const bool named = std::find_if(args.begin(), args.end(),
                                  [](const std::string& a) { return a.rfind("--plugin", 0) == 0; }) != args.end();
  std::vector<std::string> argv = usePlugin && !named ? RunnerWithModule() : std::vector<std::string>{TARVEX_RUN_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(argv, !usePlugin);
}

RunResult RunTarvexWith(const std::vector<std::string>& args, const RunSetup& setup) {
  std::vector<std::string> argv = RunnerWithModule();
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(argv, false, setup);
}

// Pairs for RunSetup::environment, which Spawn sets only in the child, so the test process itself
// never preloads the shim.
std::vector<std::pair<std::string, std::string>> FailingWrites(int n) {
  // The sanitizer build's runtime then comes after the shim; it works there all the same. The
  // Ogg writer's own leak after a failed write is not the runner's (lsan_codec_leaks.supp).
  return {{"LD_PRELOAD", TARVEX_WRITE_FAILURE_SHIM},
          {"TARVEX_TEST_FAILING_WRITE", std::to_string(n)},
          {"ASAN_OPTIONS", "verify_asan_link_order=0"},
          {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" TARVEX_CODEC_LEAKS}};
}

// Runs the program with stderr on a pseudo-terminal of the given width and stdout in a temporary
// file. The err text is what the terminal passed on, so by its default output mode a newline
// arrives as "\r\n". A positive narrowTo changes the width once, after the first carriage return.
RunResult RunTarvexOnTerminal(const std::vector<std::string>& args, int columns, int narrowTo) {
  RunResult result;
  std::vector<std::string> argv = RunnerWithModule();
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> words;
  for (const std::string& w : argv) words.push_back(const_cast<char*>(w.c_str()));
  words.push_back(nullptr);
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = 24;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return result;
  FILE* out = std::tmpfile();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    dup2(fileno(out), 1);
    dup2(slave, 2);
    close(slave);
    execv(words[0], words.data());
    _exit(127);
  }
  // The read on the master reports the child's end only when no slave descriptor is left open,
  // this one included.
  close(slave);
  // Read while the child runs: a full terminal buffer would stop it.
  char buffer[4096];
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    // The 100 ms timeout lets a silent child be checked for its end below. A hang-up also makes
    // poll return, and the read then fails and leaves the loop.
    if (poll(&p, 1, 100) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        result.err.append(buffer, static_cast<size_t>(n));
        if (narrowTo > 0 && result.err.find('\r') != std::string::npos) {
          // Stopped while the terminal changes, so that every later redraw sees the new width.
          kill(child, SIGSTOP);
          struct winsize narrow = size;
          narrow.ws_col = static_cast<unsigned short>(narrowTo);
          ioctl(master, TIOCSWINSZ, &narrow);
          // Sent by hand, because the child never made this its controlling terminal and the
          // resize alone would not signal it. It stays pending until SIGCONT.
          kill(child, SIGWINCH);
          kill(child, SIGCONT);
          narrowTo = 0;
        }
        continue;
      }
      break;  // EIO: the child has closed its end
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      result.exited = WIFEXITED(status);
      result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
      // The child is already collected, so only what the terminal still holds is taken, without
      // waiting, and the function returns here instead of reaching the waitpid below.
      while (poll(&p, 1, 0) > 0) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        result.err.append(buffer, static_cast<size_t>(n));
      }
      close(master);
      result.out = Slurp(out);
      std::fclose(out);
      return result;
    }
  }
  // After the loop breaks the child has closed its terminal but may still be running, so this wait
  // blocks.
  int status = 0;
  if (waitpid(child, &status, 0) == child) {
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  }
  close(master);
  result.out = Slurp(out);
  std::fclose(out);
  return result;
}

// No shell and no PATH search is involved: argv[0] must be a path. The output is all of stdout
// followed by all of stderr, not the order in which they were written.
bool RunProgram(const std::vector<std::string>& argv, std::string* output) {
  const RunResult r = Spawn(argv, false);
  if (output != nullptr) *output = r.out + r.err;
  return r.exited && r.status == 0;
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "tarvex-run-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy. If it fails,
  // path stays empty and the destructor removes nothing.
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) path = buffer.data();
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (!path.empty()) fs::remove_all(path, ignored);
}

std::vector<std::string> ScratchFolder::Listing() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    names.push_back(entry.path().lexically_relative(path).string());
  }
  // Directory iteration has no fixed order; sorting lets two listings be compared with ==.
  std::sort(names.begin(), names.end());
  return names;
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<double> Sound::Channel(int c) const {
  std::vector<double> x;
  // Samples are interleaved by frame: channel 1 of a stereo sound is taken from indexes 1, 3, 5
  // and so on. c must be below channels.
  for (int64_t i = 0; i < frames; ++i) x.push_back(samples[static_cast<size_t>(i * channels + c)]);
  return x;
}

bool ReadSound(const std::string& path, Sound& sound) {
  SF_INFO info{};
  // Through a descriptor: libsndfile keeps no path longer than 1 KiB of its own.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // SF_FALSE leaves the descriptor with this function, which is why it is closed here both on
  // failure and after sf_close.
  SNDFILE* file = fd >= 0 ? sf_open_fd(fd, SFM_READ, &info, SF_FALSE) : nullptr;
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    return false;
  }
  sound.format = info.format;
  sound.rate = info.samplerate;
  sound.channels = info.channels;
  // In pieces: a stream saved to a file may declare no length (libsndfile's frame count is then
  // a guess past any real one).
  sound.samples.clear();
  sound.frames = 0;
  std::vector<double> piece(static_cast<size_t>(65536 * info.channels));
  // Only the n frames actually read are appended: 100000 frames arrive as 65536, then 34464, then
  // 0, which ends the loop.
  for (sf_count_t n; (n = sf_readf_double(file, piece.data(), 65536)) > 0; sound.frames += n) {
    sound.samples.insert(sound.samples.end(), piece.begin(), piece.begin() + n * info.channels);
  }
  sound.strings.clear();
  for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id) {
    const char* text = sf_get_string(file, id);
    if (text != nullptr) sound.strings.emplace_back(id, text);
  }
  sf_close(file);
  close(fd);
  return true;
}

// Unlike ReadSound, this sizes its buffer from the declared frame count, so it suits files with a
// real length; the buffer then shrinks to what was read. libsndfile scales integers to the full 32
// bits, so a 16-bit sample of 1 reads as 65536.
bool ReadWords(const std::string& path, std::vector<int32_t>& words, int& format) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return false;
  format = info.format;
  words.assign(static_cast<size_t>(info.frames * info.channels), 0);
  const sf_count_t n = sf_readf_int(file, words.data(), info.frames);
  words.resize(static_cast<size_t>(n * info.channels));
  sf_close(file);
  return true;
}

// samples must hold frames times channels values. The strings are set before any audio is written,
// so that they can go into the header.
bool WriteSound(const std::string& path, const Sound& sound) {
  SF_INFO info{};
  info.format = sound.format;
  info.samplerate = sound.rate;
  info.channels = sound.channels;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  for (const auto& [id, text] : sound.strings) sf_set_string(file, id, text.c_str());
  const sf_count_t n = sf_writef_double(file, sound.samples.data(), sound.frames);
  sf_close(file);
  return n == sound.frames;
}

std::vector<double> DesignedTaps(int upFactor, int tapCount) {
  // 0.5 / L, except just below a quarter for L = 2: the bit pattern 3FCFFFFFEA86711E (0.24999999).
  double cutoff = 0.5 / upFactor;
  if (upFactor == 2) {
    // Copying the bits gives exactly this double, with no decimal rounding. Other factors keep the
    // plain quotient, such as 0.125 for 4.
    const uint64_t bits = 0x3FCFFFFFEA86711Eull;
    std::memcpy(&cutoff, &bits, sizeof cutoff);
  }
  std::vector<double> taps(static_cast<size_t>(tapCount), 0.0);
  DesignLowpass(cutoff, taps.data(), tapCount, 2, 0);
  return taps;
}

// Evaluates the filter sum directly in long double as a reference, and beside each value keeps the
// sum of its terms' absolute values, from which DoubleBound scales the allowed error. Input before
// the first sample counts as zero. With L = 2, four taps and m = 5, k takes 1 and 3 and so pairs
// with x[2] and x[1].
Reference Upsample(const std::vector<double>& x, int upFactor, const std::vector<double>& taps) {
  Reference r;
  const int64_t L = upFactor, outputs = L * static_cast<int64_t>(x.size());
  r.value.assign(static_cast<size_t>(outputs), 0.0L);
  r.magnitude.assign(static_cast<size_t>(outputs), 0.0L);
  for (int64_t m = 0; m < outputs; ++m) {
    long double sum = 0.0L, magnitude = 0.0L;
    // Only the places that carry an input sample contribute: m − k = j·L.
    for (int64_t k = m % L; k < static_cast<int64_t>(taps.size()) && k <= m; k += L) {
      const long double term =
          static_cast<long double>(taps[static_cast<size_t>(k)]) * x[static_cast<size_t>((m - k) / L)];
      sum += term;
      magnitude += std::fabs(term);
    }
    // Only one place in L carries an input sample, so the factor L restores the signal's level.
    r.value[static_cast<size_t>(m)] = L * sum;
    r.magnitude[static_cast<size_t>(m)] = L * magnitude;
  }
  // The fast-convolution path's rounding is spread over each frame, so it is bounded by the
  // filter's and the signal's size rather than by each output's own terms.
  if (EngineUsesFastPath(upFactor, static_cast<int32_t>(taps.size()))) {
    long double sumAbs = 0.0L, peak = 0.0L;
    for (double h : taps) sumAbs += std::fabs(h);
    for (double v : x) peak = std::max<long double>(peak, std::fabs(v));
    // L times the sum of the taps' sizes times the peak is the largest output possible, and the
    // bound is a fixed fraction of it: with L = 2, a sum of 1 and a peak of 0.5 it is 1e-13.
    r.fastPathBound = 1e-13L * L * sumAbs * peak;
  }
  return r;
}

// The largest error allowed for output m. 2^-53 is double's relative rounding error, counted once
// per tap plus two: 62 taps and a magnitude of 1 give 64 · 2^-53 = 2^-47, about 7.1e-15.
long double DoubleBound(const Reference& r, size_t m, int tapCount) {
  // Plus the smallest subnormal per term for products that underflow.
  return (tapCount + 2) * std::ldexp(1.0L, -53) * r.magnitude[m] + tapCount * std::ldexp(1.0L, -1074) + r.fastPathBound;
}
