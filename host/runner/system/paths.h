// What a path names, asked of the path and the file system alone: its folder and last name, and
// whether two paths name one file.
#pragma once

#include <string>

// The folder that holds path ("." for a bare name, "/" for a name at the root) and the last name
// in it; trailing slashes are not part of the name.
void SplitPath(const std::string& path, std::string& folder, std::string& base);

// True when both paths name one file: the same device and inode when both exist (links
// resolved), the same resolved folder and name when neither does.
bool SameFile(const std::string& a, const std::string& b);
