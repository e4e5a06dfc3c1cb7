// The settings of one run of tarvex-run, as the command line gives them (runner/options.h fills
// them): read by a conversion, a batch and the report. Nothing here parses or checks a word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/runner/effects/effect_settings.h"
#include "host/runner/system/exit_status.h"
#include "ui/settings_limits.h"

struct BankRequest;  // effect_bank.h

constexpr int32_t kDefaultBlockLength = 512;
constexpr int32_t kMaxBlockLength = 65536;
constexpr int32_t kMaxThreads = 256;
// Samples held at once for the output block of every channel; keeps a long block at a high up
// factor with many channels from exhausting a 32-bit address space.
constexpr int64_t kMaxBlockSamples = int64_t{1} << 24;

struct RunSettings {
  int32_t upFactor = kDefaultUpFactor;        // --up, -u: kMinUpFactor to kMaxUpFactor
  int32_t rate = 0;                           // --rate, -r: the converter to this rate in Hz; 0: the plug-in
  int32_t tapCount = kDefaultTapCount;        // --taps, -T: kMinTapCount to kMaxTapCount
  Quality quality = kDefaultQuality;          // --quality, -Q: the plug-in's tap count per up factor, or the
                                              // converter's preset (the same order as DspResampleQuality)
  int32_t blockLength = kDefaultBlockLength;  // --block: the host block length, 1 to kMaxBlockLength
  int32_t threads = 0;                        // --threads, -j: 1 to kMaxThreads; 0: the number of processors
  bool upGiven = false;                       // --up on the command line (otherwise --rate or a loaded state decides)
  bool tapsGiven = false;                     // --taps on the command line
  bool qualityGiven = false;                  // --quality on the command line
  bool blockGiven = false;                    // --block on the command line
  bool demo = false;
  bool help = false;
  bool version = false;       // --version, -V: print the product version
  bool quiet = false;         // --quiet, -q: no summary and no progress (warnings and errors still)
  std::string bits;           // --bits, -b: 8, 16, 24, 32, f32 or f64; empty: chosen from IN's encoding
  bool dither = false;        // --dither: TPDF dither before rounding (outputs of 16 bits or fewer)
  bool noDither = false;      // --no-dither: none, also where --rate dithers by default
  bool align = true;          // --no-align clears it: the host's raw stream, delayed by the filter
  bool strict = false;        // --strict: refuse an input that ends before its header says
  std::string pluginPath;     // --plugin; empty: the module beside the program
  std::string saveStatePath;  // --save-state
  std::string loadStatePath;  // --load-state
  std::string reportPath;     // --report: the folder of the quality report; empty otherwise
  std::string type;           // --type, -t: OUT's container by its extension word ("flac"); empty: OUT's extension
  std::string inputPath;      // empty with --demo and for the demo's report; "-": standard input
  std::string outputPath;     // "-": standard output
  // IN... DIR: more than one input, or an OUT that is a folder (an existing one, or a name
  // ending in '/'): every input converted to DIR/<its name>.
  std::vector<std::string> batchInputs;
  std::string batchFolder;
};

// What the effect objects are asked to hold at up factor upFactor (the plan's): the command
// line's tap count, or else its preset's, unless a loaded state decides what was not given.
EffectSettings WantedEffectSettings(const RunSettings& settings, int32_t upFactor);
// What opens the effect objects for `channels` channels at up factor upFactor: the module, the
// state to load, the host block and WantedEffectSettings.
BankRequest BankRequestFor(const RunSettings& settings, int channels, int32_t upFactor);

// The effect's outputs an aligned run drops at its start: its filter of tapCount taps lags the
// input by (N - 1) / 2 of its samples, and the whole samples of that, D = floor((N - 1) / 2), are
// dropped (an even N leaves half a sample). None when not aligned (--no-align).
int64_t AlignedSkip(const RunSettings& settings, int32_t tapCount);

// The threads a run uses: --threads, or else the processors.
int ThreadsToUse(const RunSettings& settings);

// False with a usage message when the output blocks of `channels` channels at upFactor (the
// samples held at once) pass kMaxBlockSamples; whose names the channels in it ("the report's ").
bool CheckBlockFits(int channels, int32_t upFactor, int32_t block, const char* whose, std::string& error);
