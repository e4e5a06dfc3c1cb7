// The string tags of a sound file (sound_tags.h).
#include "host/runner/sound/sound_tags.h"

#include <cstdint>

namespace {

// Windows-1252's bytes 0x80 to 0x9F; 0 for the five it leaves unassigned (read as Latin-1).
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Expects a code point up to U+10FFFF, which both callers guarantee. U+20AC takes the three-byte
// branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes the UTF-8 sequence at text[i]: its code point and length, or false when it is not
// well formed.
bool DecodeUtf8(const std::string& text, size_t i, uint32_t& code, size_t& length) {
  const uint8_t lead = static_cast<uint8_t>(text[i]);
  uint32_t least;
  if (lead < 0x80) {
    code = lead;
    length = 1;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // Leads C0 and C1 are left out of the range because they could only start an overlong form.
    code = lead & 0x1F, length = 2, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    code = lead & 0x0F, length = 3, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    code = lead & 0x07, length = 4, least = 0x10000;
  } else {
    return false;
  }
  // i must lie inside text, so the subtraction cannot wrap. A sequence cut off by the end of the
  // text is refused before its missing bytes are read.
  if (text.size() - i < length) return false;
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = static_cast<uint8_t>(text[i + k]);
    if ((next & 0xC0) != 0x80) return false;
    code = code << 6 | (next & 0x3F);
  }
  // least catches overlong forms the lead byte lets through: E0 80 80 decodes to 0, below 0x800.
  // F4 90 80 80 gives 0x110000 and fails the upper bound.
  return code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

bool IsUtf8(const std::string& text) {
  uint32_t code = 0;
  // A successful decode sets length to at least 1, so the loop advances. Empty text passes.
  for (size_t i = 0, length = 0; i < text.size(); i += length) {
    if (!DecodeUtf8(text, i, code, length)) return false;
  }
  return true;
}

}  // namespace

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
    // Copied into a std::string at once, as the pointer belongs to libsndfile and must not outlive
    // the open file.
    if (text != nullptr && text[0] != '\0') strings.emplace_back(id, text);
  }
  return strings;
}

bool TagsAreUtf8(int format) {
  // The mask strips the encoding and byte order, leaving the container alone to compare.
  const int major = format & SF_FORMAT_TYPEMASK;
  return major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG;
}

bool IsWritableUtf8(const std::string& text) {
  // The two byte strings are U+FFFE and U+FFFF in UTF-8. In well-formed text EF is always a lead
  // byte, so a match cannot straddle two characters.
  return IsUtf8(text) && text.find("\xEF\xBF\xBE") == std::string::npos && text.find("\xEF\xBF\xBF") == std::string::npos;
}

std::string AsWritableUtf8(const std::string& text) {
  std::string out;
  if (IsUtf8(text)) {
    uint32_t code = 0;
    for (size_t i = 0, length = 0; i < text.size(); i += length) {
      // The result can be ignored because IsUtf8 has already decoded the whole text.
      DecodeUtf8(text, i, code, length);
      // Other code points come back byte for byte, since the decoder accepts only the shortest
      // form that AppendUtf8 writes.
      AppendUtf8(out, code == 0xFFFE || code == 0xFFFF ? 0xFFFD : code);
    }
    return out;
  }
  for (const char c : text) {
    const uint8_t byte = static_cast<uint8_t>(c);
    // Byte 0x80 maps to U+20AC. 0x81 is unassigned, gives 0 and stays U+0081, while 0xE9 lies
    // outside the table and becomes U+00E9, written C3 A9.
    const char16_t mapped = byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : 0;
    AppendUtf8(out, mapped != 0 ? mapped : byte);
  }
  return out;
}
