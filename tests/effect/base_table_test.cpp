// The base answers of the host's table: a TeskEffect whose table is kTeskEffectTable, called
// slot by slot through the raw-call helper as a host calls it.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "effect/tesk_effect.h"
#include "host/refhost/effect_proxy.h"
#include "host/refhost/recording_host.h"
#include "ui/param_records.h"

namespace {

// Constructs a TeskEffect directly on the base table and drives its slots through an EffectProxy,
// with a RecordingHost at the other end of the callback. SetUp adopts the object so that its
// requests land in this fixture's host, and TearDown gives it up through Destroy(1), the only
// release here. One test shows that most slots neither write nor send anything, the other that the
// four pin slots pass the host's answers straight through.
struct BaseEffect : ::testing::Test {
  void SetUp() override {
    effect = new (::operator new(sizeof(TeskEffect))) TeskEffect(&kTeskEffectTable, RecordingHost::Callback(), 5, 9);
    host.Adopt(effect);
  }
  void TearDown() override {
    EffectProxy proxy(effect);
    proxy.Destroy(1);
    EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
  }
  RecordingHost host;
  TeskEffect* effect = nullptr;
};

TEST_F(BaseEffect, AnswersWithoutTouchingAnythingItIsGiven) {
  EffectProxy proxy(effect, 4);
  uint8_t buffer[64];
  std::memset(buffer, 0x3C, sizeof buffer);
  // Input and output records share the patterned buffer, so a write through either side would
  // break the 0x3C fill.
  PinFormat* records[1] = {reinterpret_cast<PinFormat*>(buffer)};
  uint32_t flags = 1;
  proxy.GetEffectName(reinterpret_cast<char*>(buffer));
  proxy.Start();
  EXPECT_EQ(1, proxy.Process(records, records, &flags));
  proxy.Stop();
  EXPECT_FALSE(proxy.GetPinName(0, 0, reinterpret_cast<char*>(buffer)));
  int32_t value = 7;
  // Reading the parameter back right after setting it to 7 still leaves the buffer untouched: the
  // base keeps no parameters.
  proxy.SetParameter(PARAM_UP_FACTOR, &value);
  EXPECT_EQ(0, proxy.GetParameter(PARAM_UP_FACTOR, buffer));
  EXPECT_EQ(0, proxy.GetPinInfo(0, 0, reinterpret_cast<PinFormat*>(buffer)));
  EXPECT_EQ(nullptr, proxy.GetWindow());
  EXPECT_EQ(0, proxy.Reserved14(1));
  EXPECT_EQ(1, proxy.Reserved15());
  EXPECT_EQ(1, proxy.Reserved16());
  proxy.SaveState();
  proxy.LoadState();
  proxy.OutputLengthChanged(4096, 1);
  proxy.InputLengthChanged(4096, 1);
  proxy.Reserved21();
  EXPECT_EQ(0, proxy.PinFormatChanged(0, 0, reinterpret_cast<PinFormat*>(buffer)));
  EXPECT_EQ(0, proxy.Reserved23());
  EXPECT_EQ(0, proxy.Reserved24());
  proxy.RegisterParameters();
  for (size_t i = 0; i < sizeof buffer; ++i) ASSERT_EQ(0x3C, buffer[i]) << "byte " << i;
  EXPECT_TRUE(host.requests.empty()) << host.Describe();
  EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
}

TEST_F(BaseEffect, PinCountsAndQueriesGoToTheHost) {
  EffectProxy proxy(effect);
  host.inputCount = 4;
  host.outputCount = 6;
  host.queryInputsAnswer = -12345;
  // All four answers differ, so a QueryInputs that fell back on the pin count would return 4
  // instead of -12345.
  host.queryOutputsAnswer = 99;
  EXPECT_EQ(4, proxy.GetInputCount());
  EXPECT_EQ(6, proxy.GetOutputCount());
  EXPECT_EQ(-12345, proxy.QueryInputs(7, 8));
  EXPECT_EQ(99, proxy.QueryOutputs(3, -4));
  ASSERT_EQ((std::vector<int32_t>{129, 130, 2, 3}), host.Codes());
  // Index 2 is the QueryInputs request; its two arguments must arrive unswapped, 7 as a and 8 as
  // b.
  EXPECT_EQ(7, host.requests[2].a);
  EXPECT_EQ(8, host.requests[2].b);
  EXPECT_EQ(3, host.requests[3].a);
  EXPECT_EQ(-4, host.requests[3].b);
  for (const auto& r : host.requests) EXPECT_EQ(effect, r.effect);
  EXPECT_EQ(0, proxy.stackErrors) << proxy.lastStackError;
}

}  // namespace
