// The staged folder's exchange with a folder that already holds files, alone: a rename that fails
// at any step of the exchange (this file's renameat stands in for the system's) must leave every
// old file as it was and no temporary folder; with no failure the new set stands in their places
// and a claimed file that was not rewritten is gone. The runners' tests reach only the refusal
// that comes before anything moves.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "host/runner/system/staged_folder.h"
#include "tests/host/runner_harness.h"

namespace {

int gFailingRename = 0;  // the rename to fail, counted from 1; 0: none
int gRenames = 0;

std::string ReadAllText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  if (gFailingRename > 0 && ++gRenames == gFailingRename) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_renameat, fromFolder, from, toFolder, to));
}

namespace {

// The old set: a and b are written again, c is claimed and not written, keep.md is no part of
// it; d is new. The exchange takes six renames: a out, a in, b out, b in, d in, c out.
constexpr int kExchangeRenames = 6;

class StagedFolderExchange : public ::testing::TestWithParam<int> {};

TEST_P(StagedFolderExchange, AFailingRenameLeavesTheOldSetAndNoTemporaryFolder) {
  const int failing = GetParam();
  ScratchFolder scratch;
  const std::string target = scratch.Path("r");
  ASSERT_EQ(0, mkdir(target.c_str(), 0777));
  const std::map<std::string, std::string> old = {
      {"a.txt", "old a"}, {"b.txt", "old b"}, {"c.txt", "old c"}, {"keep.md", "keep"}};
  for (const auto& [name, text] : old) WriteText(target + "/" + name, text);

  StagedFolder folder;
  std::string error;
  ASSERT_TRUE(folder.Create(target, "the set", error)) << error;
  folder.Claim("c.txt");
  for (const char* name : {"a.txt", "b.txt", "d.txt"}) {
    ASSERT_TRUE(folder.Write(name, std::string("new ") + name[0], error)) << error;
  }
  gRenames = 0;
  gFailingRename = failing;
  const bool committed = folder.Commit(error);
  gFailingRename = 0;

  const std::vector<std::string> kept = {"r", "r/a.txt", "r/b.txt", "r/c.txt", "r/keep.md"};
  const std::vector<std::string> replaced = {"r", "r/a.txt", "r/b.txt", "r/d.txt", "r/keep.md"};
  if (failing <= kExchangeRenames) {
    EXPECT_FALSE(committed);
    EXPECT_NE(std::string::npos, error.find(target + "/")) << error;
    EXPECT_EQ(kept, scratch.Listing()) << "no file added or removed, no temporary folder";
    for (const auto& [name, text] : old) EXPECT_EQ(text, ReadAllText(target + "/" + name)) << name;
  } else {
    EXPECT_TRUE(committed) << error;
    EXPECT_EQ(replaced, scratch.Listing());
    EXPECT_EQ("new a", ReadAllText(target + "/a.txt"));
    EXPECT_EQ("new d", ReadAllText(target + "/d.txt"));
    EXPECT_EQ("keep", ReadAllText(target + "/keep.md"));
  }
}

INSTANTIATE_TEST_SUITE_P(Renames, StagedFolderExchange, ::testing::Range(1, kExchangeRenames + 2),
                         [](const auto& info) {
                           return info.param <= kExchangeRenames ? "Failing" + std::to_string(info.param)
                                                                 : std::string("NoneFailing");
                         });

}  // namespace
