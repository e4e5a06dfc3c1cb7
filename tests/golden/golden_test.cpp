// The golden table: hashes of the designed taps, of the engine's output streams, of the converter's
// outputs and of the layer's own cosine, sine and square root, for a table of settings, checked against
// tests/golden/hashes.txt on every build (linux32, linux64, the DLL under Wine). The same file for
// all three is the proof that output bits do not depend on the target or the processor.
//
// The engine's streams are made on every implementation row this processor runs, and on the
// 32-bit builds also through the loaded module's table by a recording host, with a play-buffer
// input (vector output) and with a vector input (play-buffer output); every route must give the
// line's hash. The direct form at settings where the crossover picks the fast path is a choice of
// the signal-processing layer alone (the module always lets the crossover choose): its lines are
// pinned through the engine called with that choice.
//
// With TARVEX_GOLDEN_WRITE=PATH the test writes the table it computes to PATH instead of checking
// it (scripts/golden.sh does that and then checks every build against the new file).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dsp/dsp.h"
#include "dsp/dsp_math.h"
#include "dsp/engine.h"
#include "dsp/resample.h"
#include "tests/dsp/row_guard.h"

#if defined(TARVEX_GOLDEN_TABLE_ROUTE)
#include "host/refhost/effect_proxy.h"
#include "host/refhost/plugin_module.h"
#include "host/refhost/recording_host.h"
#include "ui/param_records.h"
#endif
#if defined(TARVEX_GOLDEN_BANK_ROUTE)
#include "host/runner/effects/effect_bank.h"
#endif

namespace {

// FNV-1a over the values' bit patterns, each taken least significant byte first, so that the
// hash is a function of the bits alone.
class Hash {
 public:
  void Add(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) {
      state_ ^= (bits >> (8 * i)) & 0xFFu;
      state_ *= 0x100000001B3ull;
    }
  }
  void Add(const std::vector<double>& values) {
    for (double v : values) Add(v);
  }
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(state_));
    return text;
  }

 private:
  uint64_t state_ = 0xCBF29CE484222325ull;
};

// Deterministic test signal in [-1, 1): integer steps and exact conversions only.
class Signal {
 public:
  explicit Signal(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return state_;
  }
  double NextSample() {
    const int64_t v = static_cast<int64_t>(Next() >> 11) - (int64_t{1} << 52);
    return static_cast<double>(v) * 0x1p-52;
  }

 private:
  uint64_t state_;
};

struct Cutoff {
  const char* label;
  double value;
};

const Cutoff kCutoffs[] = {
    {"0.24999999", 0.24999999}, {"0.25", 0.25},         {"0.5/3", 0.5 / 3}, {"0.5/7", 0.5 / 7},
    {"0.5/16", 0.5 / 16},       {"0.5/200", 0.5 / 200}, {"0.0025", 0.0025}, {"0.49", 0.49},
};
const int32_t kDesignLengths[] = {5,    6,    7,    8,    9,    15,   16,   17,    31,   32,  33,
                                  63,   64,   65,   101,  127,  128,  255,  256,   511,  512, 1023,
                                  1024, 2047, 2048, 4095, 4096, 8191, 8192, 16383, 16384};
const int32_t kWindowKinds[] = {0, 1, 2, 3, 7};

// Engine settings: up factor, taps, host block length (input samples per block), blocks, and
// the engine's form asked for.
struct EngineCase {
  int32_t up;
  int32_t taps;
  int32_t block;
  int32_t blocks;
  int32_t choice = ENGINE_AUTO;
};
const EngineCase kEngineCases[] = {
    {2, 16, 512, 4},   {2, 64, 64, 10},     {2, 5, 1, 300},     {2, 6, 3, 11},     {2, 17, 7, 50},
    {2, 1024, 512, 4}, {2, 16383, 512, 17}, {3, 31, 64, 8},     {3, 101, 7, 40},   {4, 16, 512, 3},
    {4, 64, 1, 200},   {4, 4096, 512, 4},   {4, 16384, 512, 9}, {5, 100, 100, 5},  {7, 5, 7, 20},
    {7, 255, 64, 6},   {8, 256, 512, 2},    {16, 17, 1, 50},    {16, 1024, 64, 8}, {100, 1000, 512, 1},
    {200, 16, 1, 40},  {200, 4096, 64, 2},  {200, 16384, 7, 6},
};
// The direct form where the crossover picks the fast path, asked of the engine (tests and the
// bench compare the two forms): the signal-processing layer's lines alone.
const EngineCase kDirectCases[] = {
    {2, 1024, 512, 4, ENGINE_DIRECT},
    {2, 4096, 64, 10, ENGINE_DIRECT},
    {4, 16384, 512, 9, ENGINE_DIRECT},
};

std::string EngineKey(const EngineCase& c) {
  return "engine up=" + std::to_string(c.up) + " taps=" + std::to_string(c.taps) + " block=" + std::to_string(c.block) +
         " blocks=" + std::to_string(c.blocks) + (c.choice == ENGINE_DIRECT ? " engine=direct" : "");
}

std::vector<double> EngineInput(const EngineCase& c) {
  Signal signal(static_cast<uint64_t>(c.up) * 1000003u + static_cast<uint64_t>(c.taps));
  std::vector<double> x(static_cast<size_t>(c.block) * static_cast<size_t>(c.blocks));
  for (double& v : x) v = signal.NextSample();
  x[0] = 1.0;  // an impulse first: the output opens with up factor x the taps
  return x;
}

// The stream through the engine called directly, on whatever row is in force.
std::string EngineDirect(const EngineCase& c) {
  const std::vector<double> x = EngineInput(c);
  UpsampleEngine engine;
  EngineStart(&engine, c.up, c.taps, c.block, c.choice);
  std::vector<double> y(static_cast<size_t>(c.block * c.up));
  Hash hash;
  for (int32_t b = 0; b < c.blocks; ++b) {
    EXPECT_TRUE(EngineProcess(&engine, x.data() + static_cast<size_t>(b) * c.block, c.block, y.data(), c.up));
    hash.Add(y);
  }
  EngineStop(&engine);
  return hash.Hex();
}

// The converter's pairs of rates (each at every preset): up and down, whole and rational, the
// one-stage and the two-stage forms, and equal rates (a copy).
struct ResampleCase {
  int32_t inRate, outRate;
};
const ResampleCase kResampleCases[] = {{44100, 48000}, {48000, 44100}, {48000, 96000}, {96000, 48000}, {44100, 88200},
                                       {22050, 48000}, {48000, 8000},  {8000, 11025},  {44100, 44100}};
constexpr int64_t kResampleFrames = 4000;
constexpr int32_t kResampleCall = 999;  // outputs per call: any cut gives the same bits

std::string ResampleKey(const ResampleCase& c, int32_t quality) {
  return "resample in=" + std::to_string(c.inRate) + " out=" + std::to_string(c.outRate) +
         " quality=" + kDspResampleQualityNames[quality];
}

// The outputs of a fixed signal (an impulse, then noise) through the converter, on whatever row
// is in force.
std::string ResampleOutput(const ResampleCase& c, int32_t quality) {
  Signal signal(static_cast<uint64_t>(c.inRate) * 1000003u + static_cast<uint64_t>(c.outRate));
  std::vector<double> x(static_cast<size_t>(kResampleFrames));
  for (double& v : x) v = signal.NextSample();
  x[0] = 1.0;
  ResamplePlan* plan = nullptr;
  EXPECT_EQ(DSP_OK, CreateResamplePlan(&plan, c.inRate, c.outRate, quality));
  if (plan == nullptr) return "(no plan)";
  int64_t length = 0;
  EXPECT_EQ(DSP_OK, ResampleOutputLength(plan, kResampleFrames, &length));
  std::vector<double> work(static_cast<size_t>(std::max<int64_t>(1, ResampleWorkSize(plan, kResampleCall))));
  std::vector<double> y(static_cast<size_t>(kResampleCall));
  Hash hash;
  for (int64_t first = 0; first < length; first += kResampleCall) {
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(kResampleCall, length - first));
    EXPECT_EQ(DSP_OK, ResampleRun(plan, x.data(), 0, kResampleFrames, kResampleFrames, first, count, y.data(),
                                  work.data(), static_cast<int64_t>(work.size())));
    for (int32_t i = 0; i < count; ++i) hash.Add(y[static_cast<size_t>(i)]);
  }
  FreeResamplePlan(plan);
  return hash.Hex();
}

std::string DesignKey(int32_t kind, int32_t normalise, int32_t taps, const Cutoff& fc) {
  return "design kind=" + std::to_string(kind) + " normalise=" + std::to_string(normalise) +
         " taps=" + std::to_string(taps) + " cutoff=" + fc.label;
}

// Arguments of the trig lines: those the design passes for the cutoffs 0.5 / L (L = 2 to 200)
// and 0.24999999 and the window angles for N = 5 to 16384, then pseudo-random ones.
std::vector<double> TrigArguments() {
  const double pi = 3.14159265358979323846;
  std::vector<double> cutoffs = {0.24999999};
  for (int L = 2; L <= 200; ++L) cutoffs.push_back(0.5 / L);
  std::vector<double> args;
  for (double fc : cutoffs) {
    const double omega = 2.0 * pi * fc;
    const double odd = fc < 0.25 ? (fc + 0.75) * (2.0 * pi) : (fc - 0.25) * (2.0 * pi);
    const double even = (fc + 1.5) * pi;
    for (double a : {omega, odd, odd + omega, even, even + omega}) args.push_back(a);
  }
  for (int n = 5; n <= 16384; ++n) {
    args.push_back(2.0 * pi / (n - 1));
    args.push_back(pi / (n - 1));
  }
  Signal signal(12345);
  for (int i = 0; i < 50000; ++i) args.push_back(signal.NextSample() * 12.5);  // within 4 pi
  while (args.size() < 120000) {
    const uint64_t bits = signal.Next();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (v - v == 0.0) args.push_back(v);  // finite: every exponent
  }
  return args;
}

// Every line of the table, computed on this build (the engine on the row chosen at load).
std::vector<std::pair<std::string, std::string>> ComputeTable() {
  std::vector<std::pair<std::string, std::string>> lines;
  {
    const std::vector<double> args = TrigArguments();
    Hash c, s, r;
    for (double x : args) {
      c.Add(DspCos(x));
      s.Add(DspSin(x));
      r.Add(DspSqrt(x < 0.0 ? -x : x));
    }
    lines.emplace_back("math cos", c.Hex());
    lines.emplace_back("math sin", s.Hex());
    lines.emplace_back("math sqrt", r.Hex());
  }
  for (int32_t kind : kWindowKinds) {
    for (int32_t normalise : {0, 1}) {
      for (const Cutoff& fc : kCutoffs) {
        for (int32_t n : kDesignLengths) {
          std::vector<double> taps(static_cast<size_t>(n));
          EXPECT_EQ(DSP_OK, DesignLowpass(fc.value, taps.data(), n, kind, normalise));
          Hash hash;
          hash.Add(taps);
          lines.emplace_back(DesignKey(kind, normalise, n, fc), hash.Hex());
        }
      }
    }
  }
  for (const EngineCase& c : kEngineCases) lines.emplace_back(EngineKey(c), EngineDirect(c));
  for (const EngineCase& c : kDirectCases) lines.emplace_back(EngineKey(c), EngineDirect(c));
  for (const ResampleCase& c : kResampleCases) {
    for (int32_t q = 0; q < DSP_RESAMPLE_QUALITY_COUNT; ++q)
      lines.emplace_back(ResampleKey(c, q), ResampleOutput(c, q));
  }
  return lines;
}

const char kHeader[] =
    "# Golden hashes: the output bits of the signal-processing layer, the same on every target\n"
    "# (linux32, linux64, the DLL under Wine) and every implementation row. Each line is a setting\n"
    "# and the 64-bit FNV-1a hash of its values' bit patterns (least significant byte first):\n"
    "#   math cos|sin|sqrt                       the layer's own functions over a fixed argument set\n"
    "#   design kind normalise taps cutoff       the taps of DesignLowpass\n"
    "#   engine up taps block blocks             the output of that many host blocks of a fixed\n"
    "#                                           signal (an impulse, then noise) through the engine\n"
    "#                                           and through the module's table\n"
    "#   engine ... engine=direct                the same through the engine's direct form, asked\n"
    "#                                           of the engine (the module never asks for it)\n"
    "#   resample in out quality                 the converter's outputs (ResampleRun) of a fixed\n"
    "#                                           signal (an impulse, then noise) for the pair of\n"
    "#                                           rates at the preset\n"
    "# Checked by tests/golden/golden_test.cpp. A change that alters a line must say why in its\n"
    "# commit. Regenerate with: bash scripts/golden.sh (writes this file from the linux32 build,\n"
    "# then checks the linux64 and Windows builds against it).\n";

std::map<std::string, std::string> ReadTable(const char* path, bool* opened) {
  std::map<std::string, std::string> table;
  FILE* f = std::fopen(path, "r");
  *opened = f != nullptr;
  if (f == nullptr) return table;
  char line[512];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    const size_t space = text.rfind(' ');
    if (space == std::string::npos) continue;
    table[text.substr(0, space)] = text.substr(space + 1);
  }
  std::fclose(f);
  return table;
}

// The table in the build folder, copied there from tests/golden/hashes.txt at configure time.
constexpr const char* kTablePath = "golden_hashes.txt";

TEST(Golden, TableMatchesTheRepository) {
  const std::vector<std::pair<std::string, std::string>> lines = ComputeTable();
  if (const char* out = std::getenv("TARVEX_GOLDEN_WRITE")) {
    FILE* f = std::fopen(out, "wb");  // the same bytes on every target
    ASSERT_NE(f, nullptr) << "cannot write " << out;
    std::fputs(kHeader, f);
    for (const auto& line : lines) std::fprintf(f, "%s %s\n", line.first.c_str(), line.second.c_str());
    ASSERT_EQ(0, std::fclose(f));
    std::printf("wrote %zu lines to %s\n", lines.size(), out);
    return;
  }
  bool opened = false;
  const std::map<std::string, std::string> expected = ReadTable(kTablePath, &opened);
  ASSERT_TRUE(opened) << "cannot read " << kTablePath;
  int mismatches = 0;
  for (const auto& line : lines) {
    const auto it = expected.find(line.first);
    if (it == expected.end()) {
      ADD_FAILURE() << line.first << ": not in the table (computed " << line.second << ")";
      ++mismatches;
    } else if (it->second != line.second) {
      if (++mismatches <= 40) ADD_FAILURE() << line.first << ": " << line.second << ", table " << it->second;
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << lines.size() << " lines";
  EXPECT_EQ(expected.size(), lines.size()) << "the table has lines this build does not compute";
}

// Every other row this processor runs gives the engine's and the converter's lines of the row
// chosen at load.
TEST(Golden, EveryRowGivesTheSameStreams) {
  std::vector<EngineCase> cases(std::begin(kEngineCases), std::end(kEngineCases));
  cases.insert(cases.end(), std::begin(kDirectCases), std::end(kDirectCases));
  for (int32_t row = 0; row < DSP_VARIANT_COUNT; ++row) {
    if (!DspVariantRunsHere(row)) {
      std::printf("row %s: this processor cannot run it\n", DspVariantName(row));
      continue;
    }
    SCOPED_TRACE(DspVariantName(row));
    std::vector<std::string> hashes, resampled;
    {
      RowGuard guard;
      ASSERT_TRUE(DspForceVariant(row));
      for (const EngineCase& c : cases) hashes.push_back(EngineDirect(c));
      for (const ResampleCase& c : kResampleCases) {
        for (int32_t q = 0; q < DSP_RESAMPLE_QUALITY_COUNT; ++q) resampled.push_back(ResampleOutput(c, q));
      }
    }
    for (size_t i = 0; i < hashes.size(); ++i) EXPECT_EQ(hashes[i], EngineDirect(cases[i])) << EngineKey(cases[i]);
    size_t i = 0;
    for (const ResampleCase& c : kResampleCases) {
      for (int32_t q = 0; q < DSP_RESAMPLE_QUALITY_COUNT; ++q, ++i) {
        EXPECT_EQ(resampled[i], ResampleOutput(c, q)) << ResampleKey(c, q);
      }
    }
  }
}

#if defined(TARVEX_GOLDEN_TABLE_ROUTE)
// The module as the host drives it: configured through the parameters, Start, the blocks through
// Process, Stop. Play-buffer input with vector output, or vector input with play-buffer output.
std::string ThroughTheTable(PluginModule& module, const EngineCase& c, bool playBufferInput) {
  RecordingHost host;
  host.keepRequests = false;
  host.blockLength = playBufferInput ? c.block : c.block * c.up;
  TeskEffect* effect = module.loadEffect(RecordingHost::Callback(), 0, 0);
  host.Adopt(effect);
  EffectProxy proxy(effect);
  int32_t taps = c.taps, up = c.up;
  proxy.SetParameter(PARAM_FILTER_TAPS, &taps);
  proxy.SetParameter(PARAM_UP_FACTOR, &up);
  host.inputFormats[0] = RecordingHost::MakeFormat(playBufferInput ? PF_PLAY_BUFFER : PF_VECTOR_DOUBLE, c.block);
  proxy.Start();
  const std::vector<double> x = EngineInput(c);
  std::vector<double> y(static_cast<size_t>(c.block * c.up));
  Hash hash;
  for (int32_t b = 0; b < c.blocks; ++b) {
    std::vector<double> in(x.begin() + static_cast<ptrdiff_t>(b) * c.block,
                           x.begin() + static_cast<ptrdiff_t>(b + 1) * c.block);
    PinFormat inRecord = RecordingHost::MakeFormat(playBufferInput ? PF_PLAY_BUFFER : PF_VECTOR_DOUBLE, c.block);
    inRecord.data = in.data();
    PinFormat outRecord =
        RecordingHost::MakeFormat(playBufferInput ? PF_VECTOR_DOUBLE : PF_PLAY_BUFFER, c.block * c.up);
    outRecord.data = y.data();
    PinFormat* inputs[1] = {&inRecord};
    PinFormat* outputs[1] = {&outRecord};
    for (double& v : y) v = -7.0;
    EXPECT_EQ(1, proxy.Process(inputs, outputs, nullptr));
    hash.Add(y);
  }
  proxy.Stop();
  proxy.Destroy(1);
  EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
  return hash.Hex();
}

TEST(Golden, TheModulesTableGivesTheEngineLines) {
  PluginModule module;
  ASSERT_TRUE(module.Open(PluginModule::DefaultPath())) << module.error();
  bool opened = false;
  const std::map<std::string, std::string> expected = ReadTable(kTablePath, &opened);
  ASSERT_TRUE(opened) << "cannot read " << kTablePath;
  const bool writing = std::getenv("TARVEX_GOLDEN_WRITE") != nullptr;
  for (const EngineCase& c : kEngineCases) {
    const std::string key = EngineKey(c);
    // While the table is being rewritten it is compared with this build's own engine instead.
    const std::string want = writing ? EngineDirect(c) : expected.count(key) ? expected.at(key) : "(missing)";
    EXPECT_EQ(want, ThroughTheTable(module, c, true)) << key << ", play-buffer input";
    EXPECT_EQ(want, ThroughTheTable(module, c, false)) << key << ", vector input";
  }
}
#endif

#if defined(TARVEX_GOLDEN_BANK_ROUTE)
// The native runner's bank, which computes the module's effect in-process, as tarvex-run drives
// it: configured from the settings, started, the blocks handed over three at a time to two
// channels of the same signal on two threads, stopped.
std::string ThroughTheBank(const EngineCase& c) {
  BankRequest request;
  request.channels = 2;
  request.blockLength = c.block;
  request.wanted.upFactor = c.up;
  request.wanted.tapCount = c.taps;
  request.wanted.tapsFromQuality = false;
  ConfiguredBank opened = OpenConfiguredBank(request);
  EXPECT_TRUE(opened.ok()) << opened.error;
  if (!opened.ok()) return "(no bank)";
  EffectBank& bank = *opened.bank;
  bank.UseThreads(2);
  bank.Start();
  const std::vector<double> x = EngineInput(c);
  Hash hash;
  constexpr int32_t kBlocksPerHandOver = 3;
  for (int32_t b = 0; b < c.blocks; b += kBlocksPerHandOver) {
    const int32_t blocks = c.blocks - b < kBlocksPerHandOver ? c.blocks - b : kBlocksPerHandOver;
    const std::vector<double> in(x.begin() + static_cast<ptrdiff_t>(b) * c.block,
                                 x.begin() + static_cast<ptrdiff_t>(b + blocks) * c.block);
    std::vector<std::vector<double>> ins(2, in), outs(2, std::vector<double>(in.size() * c.up, -7.0));
    std::string error;
    EXPECT_TRUE(bank.Process(ins, outs, error, blocks)) << error;
    EXPECT_EQ(outs[0], outs[1]) << "the two channels differ";
    hash.Add(outs[0]);
  }
  bank.Stop();
  return hash.Hex();
}

// On every row this processor runs, the bank gives the module's lines of the table.
TEST(Golden, TheInProcessBankGivesTheModulesLines) {
  bool opened = false;
  const std::map<std::string, std::string> expected = ReadTable(kTablePath, &opened);
  ASSERT_TRUE(opened) << "cannot read " << kTablePath;
  for (int32_t row = 0; row < DSP_VARIANT_COUNT; ++row) {
    if (!DspVariantRunsHere(row)) {
      std::printf("row %s: this processor cannot run it\n", DspVariantName(row));
      continue;
    }
    SCOPED_TRACE(DspVariantName(row));
    RowGuard guard;
    ASSERT_TRUE(DspForceVariant(row));
    for (const EngineCase& c : kEngineCases) {
      const std::string key = EngineKey(c);
      EXPECT_EQ(expected.count(key) ? expected.at(key) : "(missing)", ThroughTheBank(c)) << key;
    }
  }
}
#endif

}  // namespace
