// The runner's one-line messages on stderr: every failure and every warning the user sees is one
// line under the program's name, its text escaped (OneLineText in text.h) so that a name holding a
// line break cannot split it.
#pragma once

#include <string>

// Prints "tarvex-run: <message>" as one line on stderr; returns status.
int Fail(int status, const std::string& message);
// Prints "tarvex-run: warning: <message>" as one line on stderr.
void Warn(const std::string& message);
