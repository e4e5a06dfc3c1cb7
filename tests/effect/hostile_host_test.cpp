// A host that sends what no settings routine would: saved states outside every range, null
// records, block lengths that change under a running stream, streams that were never started.
// Each gets a defined answer through the table: no crash, no write outside the blocks handed
// over (every output block sits between guard regions), no leak (the sanitizer build checks),
// and a stream that goes on as before once the host behaves again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host/refhost/effect_proxy.h"
#include "tests/support/guarded_block.h"
#include "host/refhost/plugin_module.h"
#include "host/refhost/recording_host.h"
#include "ui/param_records.h"

namespace {

constexpr double kGuard = -7777.0;

std::vector<uint8_t> State(int32_t up, int32_t taps, int32_t conversion) {
  std::vector<uint8_t> bytes(12);
  std::memcpy(bytes.data(), &up, 4);
  std::memcpy(bytes.data() + 4, &taps, 4);
  std::memcpy(bytes.data() + 8, &conversion, 4);
  return bytes;
}

class HostileHost : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module.Open(PluginModule::DefaultPath())) << module.error(); }
  TeskEffect* Load() {
    TeskEffect* effect = module.loadEffect(RecordingHost::Callback(), 0, 0);
    if (effect != nullptr) host.Adopt(effect);
    return effect;
  }
  // One block of the host's play buffer (host block length samples of 0.25) into an output
  // vector of outLength samples. Returns the output block.
  GuardedBlock Block(EffectProxy& proxy, int32_t outLength, int32_t* result) {
    std::vector<double> in(host.blockLength > 0 ? static_cast<size_t>(host.blockLength) : 1, 0.25);
    PinFormat inRecord = RecordingHost::MakeFormat(PF_PLAY_BUFFER, host.blockLength);
    inRecord.data = in.data();
    GuardedBlock out = GuardedBlock::OfDoubles(outLength > 0 ? static_cast<size_t>(outLength) : 0, kGuard);
    PinFormat outRecord = RecordingHost::MakeFormat(PF_VECTOR_DOUBLE, outLength);
    outRecord.data = out.doubles();
    PinFormat* inputs[1] = {&inRecord};
    PinFormat* outputs[1] = {&outRecord};
    *result = proxy.Process(inputs, outputs, nullptr);
    return out;
  }

  PluginModule module;
  RecordingHost host;
};

// A hostile saved state loads with its up factor as stored and its tap count brought into the
// settings' range by their rule; the stream then either runs within its buffers (finite output,
// only the block written) or skips the block, writing nothing.
TEST_F(HostileHost, SavedStatesOutsideEveryRange) {
  const int32_t ups[] = {0, -1, 1, 201, 500, 1 << 20, INT32_MAX};
  struct Taps {
    int32_t stored, loaded;
  };
  const Taps taps[] = {
      {INT32_MIN, 16},     {-5, 16},          {0, 16}, {1, 16}, {2, 2}, {4, 4}, {16384, 16384}, {16385, 16384},
      {1000000000, 16384}, {INT32_MAX, 16384}};
  int tried = 0;
  for (int32_t up : ups) {
    for (const Taps& n : taps) {
      SCOPED_TRACE(testing::Message() << "saved up factor " << up << ", tap count " << n.stored);
      host.blockLength = 64;
      host.state = State(up, n.stored, 1);
      host.stateReadPosition = 0;
      TeskEffect* effect = Load();
      ASSERT_NE(nullptr, effect);
      EffectProxy proxy(effect, 4);
      proxy.LoadState();
      int32_t value = 0;
      proxy.GetParameter(PARAM_UP_FACTOR, &value);
      EXPECT_EQ(up, value) << "the up factor is kept as read";
      proxy.GetParameter(PARAM_FILTER_TAPS, &value);
      EXPECT_EQ(n.loaded, value) << "the tap count comes into the settings' range";
      proxy.Start();
      const int64_t matching = int64_t{up} * host.blockLength;
      const int32_t outLength = matching > 0 && matching <= (1 << 16) ? static_cast<int32_t>(matching) : 128;
      for (int b = 0; b < 3; ++b) {
        int32_t result = 0;
        GuardedBlock out = Block(proxy, outLength, &result);
        EXPECT_EQ(1, result);
        ASSERT_TRUE(out.GuardsIntact()) << "block " << b;
        for (size_t i = 0; i < out.count(); ++i) {
          const double v = out.doubles()[i];
          ASSERT_TRUE(v == kGuard || std::isfinite(v)) << "sample " << i;
        }
      }
      proxy.Stop();
      proxy.Destroy(1);
      EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
      ++tried;
    }
  }
  EXPECT_EQ(70, tried);
}

// The extremes of a damaged tap count stream exactly as the settings' own bounds do: a state
// holding 10^9 or INT32_MAX taps gives the output of 16384 taps set through the parameter, one
// holding 0 or less that of 16, bit for bit.
TEST_F(HostileHost, DamagedTapCountsStreamAsTheSettingsBound) {
  const int32_t up = 4;
  auto run = [&](const int32_t* storedTaps, int32_t setTaps) {
    host.blockLength = 64;
    host.state = State(up, storedTaps != nullptr ? *storedTaps : 16, 0);
    host.stateReadPosition = 0;
    TeskEffect* effect = Load();
    EffectProxy proxy(effect, 4);
    if (storedTaps != nullptr) {
      proxy.LoadState();
    } else {
      proxy.SetParameter(PARAM_UP_FACTOR, &up);
      proxy.SetParameter(PARAM_FILTER_TAPS, &setTaps);
    }
    proxy.Start();
    std::vector<double> joined;
    for (int b = 0; b < 70; ++b) {  // 70 * 256 outputs: past 16384 taps
      int32_t result = 0;
      GuardedBlock out = Block(proxy, up * host.blockLength, &result);
      EXPECT_TRUE(out.GuardsIntact());
      joined.insert(joined.end(), out.doubles(), out.doubles() + out.count());
    }
    proxy.Stop();
    proxy.Destroy(1);
    EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
    return joined;
  };
  struct Case {
    int32_t stored, bound;
  };
  const Case cases[] = {{1000000000, 16384}, {INT32_MAX, 16384}, {16385, 16384}, {0, 16}, {INT32_MIN, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored tap count " << c.stored);
    const std::vector<double> loaded = run(&c.stored, 0);
    const std::vector<double> bound = run(nullptr, c.bound);
    ASSERT_EQ(loaded.size(), bound.size());
    EXPECT_EQ(0, std::memcmp(loaded.data(), bound.data(), loaded.size() * sizeof(double)));
  }
}

TEST_F(HostileHost, NullRecordsAreNeverWrittenThrough) {
  TeskEffect* effect = Load();
  EffectProxy proxy(effect, 4);
  proxy.GetEffectName(nullptr);
  EXPECT_TRUE(proxy.GetPinName(0, 1, nullptr));
  EXPECT_EQ(0, proxy.GetParameter(PARAM_UP_FACTOR, nullptr));
  EXPECT_EQ(-1, proxy.GetPinInfo(0, 0, nullptr));
  proxy.SetParameter(PARAM_UP_FACTOR, nullptr);
  proxy.SetParameter(PARAM_FILTER_TAPS, nullptr);
  proxy.SetParameter(PARAM_OUTPUT_CONVERSION, nullptr);
  EXPECT_TRUE(host.requests.empty()) << host.Describe();
  proxy.SetParameter(PARAM_PIN_TYPE, nullptr);
  EXPECT_EQ(0, proxy.PinFormatChanged(0, 0, nullptr));
  ASSERT_EQ((std::vector<int32_t>{29, 29}), host.Codes()) << "a null pin format is only reported";
  proxy.Start();
  PinFormat* none[1] = {nullptr};
  EXPECT_EQ(1, proxy.Process(nullptr, nullptr, nullptr));
  EXPECT_EQ(1, proxy.Process(none, none, nullptr));
  std::vector<double> in(512, 1.0);
  PinFormat inRecord = RecordingHost::MakeFormat(PF_PLAY_BUFFER, 512);  // data left null
  GuardedBlock out = GuardedBlock::OfDoubles(1024, kGuard);
  PinFormat outRecord = RecordingHost::MakeFormat(PF_VECTOR_DOUBLE, 1024);
  outRecord.data = out.doubles();
  PinFormat* inputs[1] = {&inRecord};
  PinFormat* outputs[1] = {&outRecord};
  EXPECT_EQ(1, proxy.Process(inputs, outputs, nullptr));
  EXPECT_TRUE(out.Untouched()) << "an input block without samples is skipped";
  proxy.Stop();
  proxy.Destroy(1);
  EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
}

// A block length that grows after Start would overrun the work buffer: the block is skipped,
// and the stream continues exactly as if it had never come.
TEST_F(HostileHost, BlockLengthChangedUnderARunningStream) {
  auto run = [&](bool hostile) {
    host.blockLength = 64;
    TeskEffect* effect = Load();
    EffectProxy proxy(effect, 4);
    proxy.Start();
    std::vector<double> joined;
    for (int b = 0; b < 4; ++b) {
      if (hostile && b == 2) {
        host.blockLength = 4096;
        int32_t result = 0;
        GuardedBlock out = Block(proxy, 2 * 4096, &result);
        EXPECT_EQ(1, result);
        EXPECT_TRUE(out.Untouched()) << "a block beyond the work buffer is skipped";
        host.blockLength = 64;
      }
      int32_t result = 0;
      GuardedBlock out = Block(proxy, 128, &result);
      EXPECT_TRUE(out.GuardsIntact());
      joined.insert(joined.end(), out.doubles(), out.doubles() + out.count());
    }
    proxy.Stop();
    proxy.Destroy(1);
    EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
    return joined;
  };
  const std::vector<double> calm = run(false);
  const std::vector<double> hostile = run(true);
  ASSERT_EQ(calm.size(), hostile.size());
  EXPECT_EQ(0, std::memcmp(calm.data(), hostile.data(), calm.size() * sizeof(double)));
}

TEST_F(HostileHost, ProcessWithoutStartAndStartTwiceAndDestroyWhileStarted) {
  TeskEffect* effect = Load();
  EffectProxy proxy(effect, 4);
  int32_t result = 0;
  GuardedBlock never = Block(proxy, 1024, &result);
  EXPECT_EQ(1, result);
  EXPECT_TRUE(never.Untouched()) << "nothing is held before Start";
  proxy.Start();
  proxy.Start();  // releases what the first Start made
  GuardedBlock out = Block(proxy, 1024, &result);
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_FALSE(out.Untouched());
  host.ClearRequests();
  proxy.Destroy(1);  // still started: the buffers go with the object, silently
  EXPECT_TRUE(host.requests.empty()) << host.Describe();
  EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
}

}  // namespace
