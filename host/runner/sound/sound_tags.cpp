// The string tags of a sound file (sound_tags.h).
#include "host/runner/sound/sound_tags.h"

const char* StringTagName(int id) {
  switch (id) {
    case SF_STR_TITLE: return "title";
    case SF_STR_COPYRIGHT: return "copyright";
    case SF_STR_SOFTWARE: return "software";
    case SF_STR_ARTIST: return "artist";
    case SF_STR_COMMENT: return "comment";
    case SF_STR_DATE: return "date";
    case SF_STR_ALBUM: return "album";
    case SF_STR_LICENSE: return "license";
    case SF_STR_TRACKNUMBER: return "track number";
    case SF_STR_GENRE: return "genre";
    default: return "tag";
  }
}

SoundStrings ReadStrings(SNDFILE* file) {
  SoundStrings strings;
  for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id) {
    const char* text = sf_get_string(file, id);
    if (text != nullptr && text[0] != '\0') strings.emplace_back(id, text);
  }
  return strings;
}
