// What a path names, asked of the path and the file system alone: its folder and last name, where
// its links lead, and whether two paths name one file.
#pragma once

#include <string>

// The folder that holds path ("." for a bare name, "/" for a name at the root) and the last name
// in it; trailing slashes are not part of the name.
void SplitPath(const std::string& path, std::string& folder, std::string& base);

// True when both paths name one file: the same device and inode when both exist (links
// resolved), the same resolved folder and name when neither does.
bool SameFile(const std::string& a, const std::string& b);

// The path that path's own links lead to, followed one at a time (a link's text taken from the
// link's folder) to the first name that is not a link or does not exist; the folders' links are
// left to the system. False with a reason ("too many levels of links") when a link cannot be read
// or the links go round.
bool FollowLinks(const std::string& path, std::string& end, std::string& why);

// True when a file put in place at out, its links followed as a new file's target is
// (atomic_file.h), would take the place of the file that in is read from: both lead to one name
// in one folder. A second name of the file (a hard link) is not its place: replacing it leaves
// the file as it is.
bool TakesPlaceOf(const std::string& out, const std::string& in);
