// The runner's small text helpers: messages are built from these, so that every line the user
// sees is escaped, joined and worded the same way.
#pragma once

#include <string>
#include <vector>

// The text with every control character shown as an escape (\n, \r, \t, \e or \xNN), so that a
// name holding a line break still makes one line.
std::string OneLineText(const std::string& text);
// A library's message made one line of ours: line breaks as spaces, the closing period and
// spaces dropped ("Unspecified error." -> "Unspecified error").
std::string LibraryMessage(std::string text);
// The text of errno as it stands.
std::string SystemError();

// Every letter A to Z as a to z.
std::string Lowercase(std::string text);
// The first letter alone made small, so that a sentence can go inside ours ("Cannot" -> "cannot").
std::string LowercaseFirst(std::string text);
// "a, b, c".
std::string Join(const std::vector<std::string>& words);
// Whole seconds as a clock: "0:42", "1:02:03" (a negative count as 0:00).
std::string ClockText(long long seconds);
// printf into a string, of any length.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
