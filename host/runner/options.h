// The runner's command line: tarvex-run [options] IN OUT, tarvex-run [options] --demo OUT, or
// tarvex-run [options] --report DIR.
// Parsing only checks the words and the ranges the runner accepts; files are looked at later.
#pragma once

#include <cstdint>
#include <string>

#include "ui/settings_limits.h"

struct RunOptions {
  int32_t upFactor = kDefaultUpFactor;  // --up, kMinUpFactor to kMaxUpFactor
  int32_t tapCount = kDefaultTapCount;  // --taps, kMinTapCount to kMaxTapCount
  int32_t blockLength = 512;            // --block, the host block length, 1 to kMaxBlockLength
  int32_t threads = 0;                  // --threads, 1 to kMaxThreads; 0: the number of processors
  bool upGiven = false;                 // --up on the command line (otherwise a loaded state may decide)
  bool tapsGiven = false;
  bool demo = false;
  bool help = false;
  bool version = false;       // --version or -V: print the product version
  std::string bits;           // --bits: 8, 16, 24, 32, f32 or f64; empty: IN's encoding
  bool dither = false;        // --dither: TPDF dither before rounding (outputs of 16 bits or fewer)
  bool align = false;         // --align: remove the filter's delay, flush its tail
  std::string pluginPath;     // --plugin; empty: the module beside the program
  std::string saveStatePath;  // --save-state
  std::string loadStatePath;  // --load-state
  std::string reportPath;     // --report: the folder of the quality report; empty otherwise
  std::string inputPath;      // empty with --demo
  std::string outputPath;
};

constexpr int32_t kMaxBlockLength = 65536;
constexpr int32_t kMaxThreads = 256;
// Samples held at once for the output block of every channel; keeps a long block at a high up
// factor with many channels from exhausting a 32-bit address space.
constexpr int64_t kMaxBlockSamples = int64_t{1} << 24;

// Fills options from argv; false with a one-line message (without the program's prefix).
bool ParseOptions(int argc, char** argv, RunOptions& options, std::string& error);

extern const char kUsage[];
