// A path's folder and name, and one file under two paths (paths.h).
#include "host/runner/system/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// Answers questions about paths by splitting them and asking the file system. SplitPath cuts text
// only: "/a/b//" gives "/a" and "b", "x" gives "." and "x", and "/" gives "/" with an empty name.
// The comparisons below build on it, because a name that does not exist yet can be judged only by
// its folder.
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
  // A path that exists and one that does not cannot name the same file.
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

bool FollowLinks(const std::string& path, std::string& end, std::string& why) {
  std::string p = path;
  for (int hops = 0;; ++hops) {
    struct stat ls {};
    if (lstat(p.c_str(), &ls) != 0 || !S_ISLNK(ls.st_mode)) {
      end = p;
      return true;
    }
    // Up to 40 links are followed; a path that is still a link after that fails, which also ends a
    // loop of links.
    if (hops == 40) {
      why = "too many levels of links";
      return false;
    }
    // Some file systems report size 0 for a link, hence the fallback of 255. The spare bytes
    // reveal a cut text: for size 10 the buffer holds 12, and a result of 12 is refused.
    std::vector<char> text(static_cast<size_t>(ls.st_size > 0 ? ls.st_size : 255) + 2);
    const ssize_t n = readlink(p.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<size_t>(n) >= text.size()) {
      why = "cannot read the link " + p;
      return false;
    }
    const std::string link(text.data(), static_cast<size_t>(n));
    if (link[0] == '/') {
      p = link;
    } else {
      std::string folder, base;
      SplitPath(p, folder, base);
      // A relative link counts from its own folder: "/a/l" holding "../b" becomes "/a/../b". The
      // root is dropped to avoid a double slash.
      p = (folder == "/" ? "" : folder) + "/" + link;
    }
  }
}

bool TakesPlaceOf(const std::string& out, const std::string& in) {
  std::string endOut, endIn, why;
  if (!FollowLinks(out, endOut, why) || !FollowLinks(in, endIn, why)) return false;
  std::string folderOut, baseOut, folderIn, baseIn;
  SplitPath(endOut, folderOut, baseOut);
  SplitPath(endIn, folderIn, baseIn);
  // The folders by device and inode: a link among them leads to the same one.
  struct stat so, si;
  return baseOut == baseIn && stat(folderOut.c_str(), &so) == 0 && stat(folderIn.c_str(), &si) == 0 &&
         so.st_dev == si.st_dev && so.st_ino == si.st_ino;
}
