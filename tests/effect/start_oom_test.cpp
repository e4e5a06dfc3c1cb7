// Start with the heap refusing its k-th allocation, for every allocation Start makes (as many as
// the heap counts in a Start that has its memory), through
// the export and the table with the recording host. The module's objects are linked into this
// program (with the dialog's resources), since the heap's injection point must not be reachable
// from outside the shipped module; the same objects make up the module on both targets.
// Each such Start must leave an effect that skips its blocks (or, on the direct form, when only
// the block kernel's state is missing, serves them with the same bits), sends the host exactly what a Start that
// had its memory sends, holds nothing after Stop, and streams properly after the next Start.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/engine.h"
#include "effect/abi.h"
#include "host/refhost/effect_proxy.h"
#include "host/refhost/recording_host.h"
#include "tests/dsp/heap_spy.h"
#include "tests/ui/harness/in_process.h"
#include "ui/param_records.h"

extern "C" TARVEX_STDCALL TeskEffect* LoadEffect(HostCallback callback, int32_t loadArg1, int32_t loadArg2) noexcept;

namespace {

struct StartCase {
  const char* name;
  int32_t up;
  int32_t taps;
  bool vectorInput;  // false: the host's play buffer
  int32_t length;    // input samples per block
};

const StartCase kCases[] = {
    {"play buffer 64, up 2, 16 taps", 2, 16, false, 64},
    {"vector 40, up 5, 2048 taps", 5, 2048, true, 40},
    {"play buffer 32, up 7, 1001 taps", 7, 1001, false, 32},
};

constexpr int kBlocks = 4;
constexpr double kUntouched = -4242.0;

// What the host sees of a stretch of calls: each request's code, a, b (records by content).
std::vector<std::string> Seen(const RecordingHost& host) {
  std::vector<std::string> seen;
  for (const RecordedRequest& r : host.requests) {
    std::string line = std::to_string(r.code) + " " + std::to_string(r.a);
    if (r.record.empty()) line += " " + std::to_string(r.b);
    for (uint8_t byte : r.record) line += " " + std::to_string(byte);
    seen.push_back(line);
  }
  return seen;
}

class StartOutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override { InitUiForTests(); }
  void TearDown() override {
    if (proxy) Destroy();
  }

  void Make(const StartCase& c) {
    host.reset(new RecordingHost());
    host->blockLength = c.vectorInput ? 512 : c.length;
    TeskEffect* effect = LoadEffect(RecordingHost::Callback(), 0, 0);
    ASSERT_NE(effect, nullptr);
    host->Adopt(effect);
    proxy.reset(new EffectProxy(effect, 4));
    int32_t taps = c.taps, up = c.up;
    proxy->SetParameter(PARAM_FILTER_TAPS, &taps);
    if (c.vectorInput) {
      PinFormat vector = RecordingHost::MakeFormat(PF_VECTOR_DOUBLE, c.length);
      proxy->SetParameter(PARAM_PIN_TYPE, &vector);
    }
    proxy->SetParameter(PARAM_UP_FACTOR, &up);
    host->ClearRequests();
  }
  void Destroy() {
    EXPECT_EQ(0, proxy->stackErrors) << proxy->lastStackError;
    proxy->Destroy(1);
    proxy.reset();
    host.reset();
  }

  // kBlocks blocks of a fixed signal, joined; blocks the effect did not write keep kUntouched.
  std::vector<double> Stream(const StartCase& c) {
    std::vector<double> in(static_cast<size_t>(c.length));
    std::vector<double> joined;
    for (int b = 0; b < kBlocks; ++b) {
      for (size_t i = 0; i < in.size(); ++i)
        in[i] = (b == 0 && i == 0) ? 1.0 : 0.25 * static_cast<double>((i * 7 + b) % 5) - 0.5;
      std::vector<double> out(in.size() * static_cast<size_t>(c.up), kUntouched);
      PinFormat inRecord = RecordingHost::MakeFormat(c.vectorInput ? PF_VECTOR_DOUBLE : PF_PLAY_BUFFER, c.length);
      PinFormat outRecord = RecordingHost::MakeFormat(PF_VECTOR_DOUBLE, static_cast<int32_t>(out.size()));
      inRecord.data = in.data();
      outRecord.data = out.data();
      PinFormat* inputs[1] = {&inRecord};
      PinFormat* outputs[1] = {&outRecord};
      EXPECT_EQ(1, proxy->Process(inputs, outputs, nullptr)) << "block " << b;
      joined.insert(joined.end(), out.begin(), out.end());
    }
    return joined;
  }

  std::unique_ptr<RecordingHost> host;
  std::unique_ptr<EffectProxy> proxy;
};

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST_F(StartOutOfMemory, EveryRefusedAllocationLeavesAnEffectThatSkipsAndStartsAgain) {
  for (const StartCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The run with all its memory: what the host is told and the output it gets.
    Make(c);
    std::vector<size_t> sizes;  // of Start's allocations, as the heap saw them
    std::vector<std::string> startSeen, streamSeen, stopSeen;
    std::vector<double> reference;
    {
      HeapSpy heap;
      proxy->Start();
      sizes = heap.sizes();
      startSeen = Seen(*host);
      host->ClearRequests();
      reference = Stream(c);
      streamSeen = Seen(*host);
      host->ClearRequests();
      proxy->Stop();
      stopSeen = Seen(*host);
      EXPECT_EQ(0, heap.live());
    }
    Destroy();
    const int allocations = static_cast<int>(sizes.size());
    ASSERT_GT(allocations, 0) << "Start allocated nothing";
    for (double v : reference) ASSERT_NE(v, kUntouched);

    for (int k = 1; k <= allocations; ++k) {
      for (bool alsoLater : {false, true}) {
        SCOPED_TRACE(testing::Message() << "the heap refuses allocation " << k << " of " << allocations << " ("
                                        << sizes[static_cast<size_t>(k - 1)] << " bytes)"
                                        << (alsoLater ? " and every allocation after it" : " only"));
        Make(c);
        {
          HeapSpy heap(k, alsoLater ? (1 << 30) : 1);
          proxy->Start();
          EXPECT_EQ(startSeen, Seen(*host)) << "Start told the host something else";
          host->ClearRequests();
          const std::vector<double> out = Stream(c);
          EXPECT_EQ(streamSeen, Seen(*host));
          host->ClearRequests();
          // The direct form's last allocation is the block kernel's state, without which the engine
          // keeps to the per-sample loop.
          if (k == allocations && !EngineUsesFastPath(c.up, c.taps)) {
            EXPECT_TRUE(SameBits(reference, out)) << "without the block kernel's state, the same bits";
          } else {
            size_t written = 0;
            for (double v : out) written += v != kUntouched ? 1 : 0;
            EXPECT_EQ(0u, written) << "a block was written by a stream that lacks its buffers";
          }
          int32_t up = 0, taps = 0;
          proxy->GetParameter(PARAM_UP_FACTOR, &up);
          proxy->GetParameter(PARAM_FILTER_TAPS, &taps);
          EXPECT_EQ(c.up, up);
          EXPECT_EQ(c.taps, taps);
          proxy->Stop();
          EXPECT_EQ(stopSeen, Seen(*host));
          host->ClearRequests();
          EXPECT_EQ(0, heap.live()) << "Stop left memory held";
        }
        // The heap gives again: the next Start streams as the first one did.
        proxy->Start();
        EXPECT_TRUE(SameBits(reference, Stream(c))) << "the next Start did not stream properly";
        proxy->Stop();
        Destroy();
      }
    }
  }
}

}  // namespace
