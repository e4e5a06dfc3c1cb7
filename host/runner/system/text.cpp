// The runner's small text helpers (text.h).
#include "host/runner/system/text.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Builds the pieces of messages from strings, numbers and errno. Nothing is kept between calls,
// and only ClockText leans on another function here, Format. Changes of case go by the ASCII
// ranges A to Z and a to z alone, so the bytes of UTF-8 text pass unchanged.
std::string OneLineText(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, so that bytes from 0x80 up count as printable below instead of comparing as
    // negative.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) {
      line += ch;
      continue;
    }
    switch (c) {
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      case '\t': line += "\\t"; break;
      case 0x1B: line += "\\e"; break;
      default: {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", c);
        line += escape;
      }
    }
  }
  return line;
}

std::string LibraryMessage(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

// Call it before anything else that may set errno, or the message tells of the wrong failure.
std::string SystemError() { return std::strerror(errno); }

std::string Lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string LowercaseFirst(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) text += (i == 0 ? "" : ", ") + words[i];
  return text;
}

std::string ClockText(long long seconds) {
  const long long s = seconds < 0 ? 0 : seconds;
  // Hours appear from 3600 on: 3599 gives 59:59, 3600 gives 1:00:00.
  return s >= 3600 ? Format("%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60)
                   : Format("%lld:%02lld", s / 60, s % 60);
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs a copy of its own.
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (size > 0) {
    // One byte more for the terminator that vsnprintf writes, dropped again below.
    text.resize(static_cast<size_t>(size) + 1);
    std::vsnprintf(&text[0], text.size(), format, again);
    text.pop_back();
  }
  va_end(again);
  return text;
}
