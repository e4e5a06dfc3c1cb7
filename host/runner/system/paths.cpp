// A path's folder and name, and one file under two paths (paths.h).
#include "host/runner/system/paths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

void SplitPath(const std::string& path, std::string& folder, std::string& base) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.find_last_of('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
  base = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA || hasB) return false;
  // Neither exists yet: the same name in the same resolved folder.
  std::string folderA, baseA, folderB, baseB;
  SplitPath(a, folderA, baseA);
  SplitPath(b, folderB, baseB);
  if (baseA != baseB) return false;
  char* realA = realpath(folderA.c_str(), nullptr);
  char* realB = realpath(folderB.c_str(), nullptr);
  const bool same = realA != nullptr && realB != nullptr && std::strcmp(realA, realB) == 0;
  std::free(realA);
  std::free(realB);
  return same;
}
