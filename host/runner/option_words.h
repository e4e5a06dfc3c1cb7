// The words that the command line's messages and its --help text (usage.cpp) both say, so that
// a refusal names a range or a list exactly as the help does.
#pragma once

#include <string>

#include "host/runner/effects/quality.h"

// "1 to 65536".
inline std::string Range(long long lo, long long hi) { return std::to_string(lo) + " to " + std::to_string(hi); }

// "low|medium|high|max": the words --quality takes.
inline std::string QualityWords() {
  std::string text;
  for (Quality q : {Quality::kLow, Quality::kMedium, Quality::kHigh, Quality::kMax}) {
    text += (text.empty() ? "" : "|") + std::string(QualityName(q));
  }
  return text;
}
