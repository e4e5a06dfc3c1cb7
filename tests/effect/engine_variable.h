// TARVEX_ENGINE, which the module reads at every Start to choose its engine, set or cleared in
// this process by the tests that drive the module through its table.
#pragma once

#include <cstdlib>

// value null clears the variable (on Windows it is set empty, which the module takes as auto).
inline void SetEngineVariable(const char* value) {
#if defined(_WIN32)
  _putenv_s("TARVEX_ENGINE", value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv("TARVEX_ENGINE", value, 1);
  } else {
    unsetenv("TARVEX_ENGINE");
  }
#endif
}
