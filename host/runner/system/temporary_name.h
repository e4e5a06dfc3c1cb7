// The name of a temporary file or folder made beside its target: short whatever the target's name
// (".tarvex-" and six letters or digits), so that it fits wherever the target does, and
// different from run to run and from call to call, so that a creation with O_EXCL or mkdir
// rarely has to try again.
#pragma once

#include <string>

std::string TemporaryName();
