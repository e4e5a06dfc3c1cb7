// One version everywhere on Linux: tarvex-run (--version, -V, and the report's report.json) and
// tarvex-design print the number that CMake's project(VERSION) holds, handed to this test by the
// build as TARVEX_CMAKE_VERSION (the DLL's resource is held to it by the Windows build's test).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/host/runner_harness.h"

namespace {

TEST(Version, EveryProgramPrintsTheCMakeVersion) {
  struct Case {
    const char* program;
    const char* option;
  };
  const Case cases[] = {
      {TARVEX_RUN_PATH, "--version"},
      {TARVEX_RUN_PATH, "-V"},
      {TARVEX_DESIGN_PATH, "--version"},
      {TARVEX_DESIGN_PATH, "-V"},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.program).substr(std::string(c.program).find_last_of('/') + 1);
    SCOPED_TRACE(name + " " + c.option);
    std::string out;
    EXPECT_TRUE(RunProgram({c.program, c.option}, &out));
    EXPECT_EQ(name + " " + TARVEX_CMAKE_VERSION + "\n", out);
  }
}

TEST(Version, ReportJsonCarriesTheCMakeVersion) {
  ScratchFolder scratch;
  const RunResult run = RunTarvex({"--report", scratch.Path("report")});
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  std::ifstream in(scratch.Path("report/report.json"));
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch match;
  ASSERT_TRUE(std::regex_search(json, match, std::regex("\"version\": \"([^\"]*)\""))) << json;
  EXPECT_EQ(TARVEX_CMAKE_VERSION, match[1].str());
}

}  // namespace
