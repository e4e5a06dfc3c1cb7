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
