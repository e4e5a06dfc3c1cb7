// Compiled, not run, and must not compile: a switch over DspStatus that leaves statuses out, with
// -Wswitch as an error as DspStatusName has it in every build (dsp/runtime.cpp, whose own switch
// is the case that compiles). A status added without its name therefore cannot build.
#include "dsp/dsp.h"

const char* StatusGuardProbe(DspStatus status) {
  switch (status) {
    case DSP_OK: return "DSP_OK";
  }
  return "DSP_UNKNOWN";
}
