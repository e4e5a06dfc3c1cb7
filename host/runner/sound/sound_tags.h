// The string tags libsndfile reads and writes (title, artist, ...): read from the input, handed
// to the output, and read back from the finished file.
#pragma once

#include <sndfile.h>

#include <string>
#include <utility>
#include <vector>

// The string tags of a sound file, by SF_STR_ id.
using SoundStrings = std::vector<std::pair<int, std::string>>;

// "title" for SF_STR_TITLE.
const char* StringTagName(int id);

// The tags of an open sound file as libsndfile reads them (empty ones left out).
SoundStrings ReadStrings(SNDFILE* file);

// True for the containers whose tags are UTF-8 by definition (FLAC's and Ogg's comments).
// libsndfile hands them text as it comes: its FLAC writer reuses the previous comment for one
// that is not UTF-8 and frees it twice when the file is closed.
bool TagsAreUtf8(int format);
// True when text is UTF-8 that every such writer takes: well formed (no overlong form, no
// surrogate, nothing past U+10FFFF), and without U+FFFE or U+FFFF, which FLAC refuses.
bool IsWritableUtf8(const std::string& text);
// text as such UTF-8: unchanged when it is already, otherwise read as Windows-1252 (what RIFF
// INFO and other 8-bit tags hold in practice; its five unassigned bytes as Latin-1), with
// U+FFFE and U+FFFF of otherwise good UTF-8 made U+FFFD.
std::string AsWritableUtf8(const std::string& text);
