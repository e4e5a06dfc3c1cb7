// Shared by the runner's tests: running tarvex-run (and sox) as a subprocess, scratch folders,
// sound files through libsndfile, and the reference up-sampling computed independently of the
// plug-in: the direct convolution of the zero-stuffed input with the designed taps, times the
// up factor, in long double.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct RunResult {
  bool exited = false;  // ended through exit (not a signal)
  int status = -1;      // exit status, or the signal number
  std::string out, err;
  std::string Describe() const;
};

// Runs tarvex-run with args; with the built module unless args name --plugin or usePlugin is false.
RunResult RunTarvex(const std::vector<std::string>& args, bool usePlugin = true);
// How a run's process is set up beyond its arguments.
struct RunSetup {
  std::vector<std::pair<std::string, std::string>> environment;  // set in the child
  std::vector<int> ignoredSignals;  // ignored when the program starts, as nohup leaves SIGHUP
  long long addressSpace = 0;       // RLIMIT_AS in bytes, 0 for no limit
  long long fileSize = 0;           // RLIMIT_FSIZE in bytes, 0 for no limit
  int signal = 0;                   // sent to the program delayMicroseconds after it starts
  long delayMicroseconds = 0;
  std::function<void()> whileRunning;  // called delayMicroseconds after the start (before signal)
  long limitMicroseconds = 0;          // killed (SIGKILL) if still running this long after the start
  bool stdoutPipe = false;             // stdout a pipe (read to its end) instead of a file
  std::string stdoutPath;              // stdout opened on this path (such as /dev/full) instead
  bool stdoutAppended = false;         // and opened for appending, as >> opens it
  bool closedStderr = false;           // stderr a pipe whose reading end is closed
};
// Runs tarvex-run with the built module, set up as asked.
RunResult RunTarvexWith(const std::vector<std::string>& args, const RunSetup& setup);
// The LD_PRELOAD shim that makes the program's writes and fsyncs to regular files fail on
// demand (write_failure_shim.cpp): the environment of a run whose nth write fails with ENOSPC,
// or whose fsyncs fail with EIO (n = 0).
std::vector<std::pair<std::string, std::string>> FailingWrites(int n);

// Runs tarvex-run (with the built module) with its stderr on a terminal of the given width;
// err holds what the terminal received.
// With narrowTo, the terminal is made that many columns wide (and the program told, SIGWINCH)
// once the first redraw of a bar has arrived.
RunResult RunTarvexOnTerminal(const std::vector<std::string>& args, int columns, int narrowTo = 0);
// Runs any program; true when it exited with status 0.
bool RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string Path(const std::string& name) const { return path + "/" + name; }
  // Every entry below the folder, hidden ones included, sorted.
  std::vector<std::string> Listing() const;
  std::string path;
};

// A case's arguments with the placeholders IN/, OUT/ and DIR/ at their start made paths in
// folder: its in/ and out/ subfolders and the folder itself.
std::vector<std::string> ScratchArgs(const std::vector<std::string>& args, const ScratchFolder& folder);
// The runner's exit statuses for a refusal.
constexpr int kUsageError = 1;  // the command line asks for what cannot be done
constexpr int kRunFailure = 2;  // a file, the module or the system failed

// A refusal: the exit status given, nothing on stdout, exactly one line on stderr that starts
// "tarvex-run: " and names mention.
void ExpectRefusal(const RunResult& run, const std::string& mention, int status);

// The input the refusal cases start from: the folder's in/ and out/ subfolders and in/good.wav,
// 0.1 s of 8000 Hz stereo (tones at 440 Hz and 1 kHz) made by sox with the sample encoding
// soxEncoding (sox's -b and -e options). Fails the test when sox does.
void MakeGoodInput(const ScratchFolder& folder, const std::vector<std::string>& soxEncoding);
// Runs tarvex-run with a refused command line (args with the placeholders of ScratchArgs) in
// folder: the refusal of ExpectRefusal, and nothing made, left or removed in the folder (its
// listing as before the run). Returns the run for the case's own checks.
RunResult RunRefused(const ScratchFolder& folder, const std::vector<std::string>& args, const std::string& mention,
                     int status);

bool FileExists(const std::string& path);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

struct Sound {
  int format = 0, rate = 0, channels = 0;
  int64_t frames = 0;
  std::vector<double> samples;                       // interleaved
  std::vector<std::pair<int, std::string>> strings;  // SF_STR_ id and text
  std::vector<double> Channel(int c) const;
};
// False when libsndfile cannot open the file.
bool ReadSound(const std::string& path, Sound& sound);
bool WriteSound(const std::string& path, const Sound& sound);
// The samples as libsndfile's integer reader gives them (an integer encoding of d bits: the
// stored value × 2^(32 − d)); false when the file cannot be opened.
bool ReadWords(const std::string& path, std::vector<int32_t>& words, int& format);

// The taps the plug-in designs for an up factor and tap count (zeros when the design refuses).
std::vector<double> DesignedTaps(int upFactor, int tapCount);

// reference[m] = L × Σ_k taps[k] · u[m − k], u the zero-stuffed x; magnitude[m] = L × Σ_k |taps[k] · u[m − k]|.
struct Reference {
  std::vector<long double> value, magnitude;
  long double fastPathBound = 0.0L;  // where the fast-convolution path runs: 1e-13 L sum|h| max|x|
};
Reference Upsample(const std::vector<double>& x, int upFactor, const std::vector<double>& taps);

// The error bound of one output sample computed in double by the plug-in: a dot product of N
// terms (the zero-stuffed places contribute exact zeros) and one product with L, each rounding
// by at most 2^-53 relative: |y − reference| ≤ (N + 2)·2^-53·magnitude. Storing y in a narrower
// sample format adds that format's own rounding (see runner_test.cpp). Where the crossover table
// picks the fast-convolution path, its bound (fastPathBound) is added.
long double DoubleBound(const Reference& r, size_t m, int tapCount);
