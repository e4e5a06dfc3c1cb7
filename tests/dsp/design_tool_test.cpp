// tarvex-design run as a separate process: the printed taps read back to the designed doubles,
// refused designs name their status on stderr, bad arguments print the usage; both exit with 2.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/dsp.h"

namespace {

// Each test hands an argument string to RunTool, which runs the program once through a shell and
// keeps its exit code and one output stream in a fresh Result. ParseLines turns captured text back
// into doubles, so the success test can compare them with a DesignLowpass call made in this
// process. The two failure tests look at the exit code and the captured text alone.
struct Result {
  int exitCode;
  std::string out;
};

// Runs the tool with the arguments; keeps stdout, or stderr alone when errors is set.
Result RunTool(const std::string& args, bool errors) {
  // The order of the redirections matters: stderr is first pointed at the pipe, then stdout is
  // thrown away; reversed, both would go to /dev/null. The path is quoted, but args is left for
  // the shell to split, so '' there becomes an empty argument.
  const std::string command =
      std::string("'") + TARVEX_DESIGN_PATH + "' " + args + (errors ? " 2>&1 >/dev/null" : " 2>/dev/null");
  Result result{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  const int status = pclose(pipe);
  // WEXITSTATUS has a meaning only after a normal exit. Any other end gives -1, as does a failed
  // popen, and no test accepts -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::vector<double> ParseLines(const std::string& text) {
  std::vector<double> values;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // Without a final newline, end is npos and substr clips the huge length to the rest of the
    // text. "0.5\n0.25\n" gives two values: start reaches 9, the text's size, and the loop ends.
    const std::string line = text.substr(start, end - start);
    char* stop = nullptr;
    values.push_back(std::strtod(line.c_str(), &stop));
    // strtod stops at the first character it cannot use, so trailing text on a line fails here.
    EXPECT_EQ(*stop, '\0') << "line \"" << line << "\"";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return values;
}

TEST(TarvexDesign, PrintsTheDesignedTapsExactly) {
  struct Case {
    const char* args;
    double cutoff;
    int32_t taps, kind, normalise;
  };
  const Case cases[] = {
      {"--taps 8 --cutoff 0.125 --window hamming", 0.125, 8, 2, 0},
      {"--taps 8 --cutoff 0.125 --window 2 --normalise", 0.125, 8, 2, 1},
      {"--normalise --window blackman --cutoff 0.24999999 --taps 33", 0.24999999, 33, 1, 1},
      {"--taps 6 --cutoff 0.25 --window none", 0.25, 6, 7, 0},
      {"--taps 7 --cutoff 1e-1 --window 17", 0.1, 7, 17, 0},
      {"--taps 101 --cutoff 0.2 --window bartlett", 0.2, 101, 0, 0},
      {"--taps 64 --cutoff 0.3 --window hann", 0.3, 64, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = RunTool(c.args, false);
    EXPECT_EQ(r.exitCode, 0);
    std::vector<double> expected(static_cast<size_t>(c.taps));
    ASSERT_EQ(DesignLowpass(c.cutoff, expected.data(), c.taps, c.kind, c.normalise), DSP_OK);
    const std::vector<double> printed = ParseLines(r.out);
    ASSERT_EQ(printed.size(), expected.size());
    // Comparing bytes also tells 0.0 from -0.0; the size check above keeps memcmp within both
    // arrays.
    EXPECT_EQ(std::memcmp(printed.data(), expected.data(), expected.size() * sizeof(double)), 0);
  }
}

TEST(TarvexDesign, RefusedDesignNamesItsStatus) {
  const char* cases[] = {"--taps 4 --cutoff 0.2 --window 2", "--taps 8 --cutoff 0.5 --window hann",
                         "--taps 8 --cutoff 0 --window none"};
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    const Result r = RunTool(args, true);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "DSP_BAD_SIZE\n");
    EXPECT_EQ(RunTool(args, false).out, "");
  }
}

TEST(TarvexDesign, BadArgumentsPrintTheUsage) {
  const char* cases[] = {
      "",
      "--taps 8 --cutoff 0.2",
      "--taps 8x --cutoff 0.2 --window 2",
      "--taps 8 --cutoff 0.2x --window 2",
      "--taps 8 --cutoff nan --window 2",
      "--taps 8 --cutoff inf --window 2",
      "--taps 99999999999 --cutoff 0.2 --window 2",
      "--taps 8 --cutoff 0.2 --window hamm",
      "--taps 8 --cutoff 0.2 --window",
      "--taps 8 --cutoff 0.2 --window 2 --bogus",
      "--taps '' --cutoff 0.2 --window 2",
  };
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    const Result r = RunTool(args, true);
    EXPECT_EQ(r.exitCode, 2);
    // rfind from position 0 can match only at the very start, so this tests a prefix and lets the
    // usage text run on.
    EXPECT_EQ(r.out.rfind("usage: tarvex-design", 0), 0u) << r.out;
  }
}

}  // namespace
