// The one-line messages on stderr (messages.h).
#include "host/runner/system/messages.h"

#include <cstdio>

#include "host/runner/system/text.h"

// Prints each message as a single line and flushes it at once; Fail hands its status back so that
// a caller can return it directly.
int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "tarvex-run: %s\n", OneLineText(message).c_str());
  std::fflush(stderr);
  return status;
}

void Warn(const std::string& message) {
  std::fprintf(stderr, "tarvex-run: warning: %s\n", OneLineText(message).c_str());
  std::fflush(stderr);
}
