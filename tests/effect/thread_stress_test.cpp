// Many effect objects on many threads, as a host that runs one object per channel or track does:
// eight objects, each configured and started with settings of its own, each streamed by a thread
// of its own through the loaded module's table, while the thread that made them keeps working
// the dialog and the parameters of other, stopped objects (and makes and destroys objects). Every
// stream must come out bit for bit as the same object gives it when it runs alone.
//
// Blocks per stream: TARVEX_STRESS_BLOCKS (default 3000); scripts/threads.sh runs a shorter
// stream under Valgrind's thread checkers.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/refhost/effect_proxy.h"
#include "host/refhost/plugin_module.h"
#include "host/refhost/recording_host.h"
#include "tests/dsp/stress_streams.h"
#include "tests/ui/harness/ui_driver.h"
#include "ui/param_records.h"
#include "ui/resource.h"

#ifndef _WIN32
#include "platform/headless/headless_driver.h"
#endif

namespace {

// One stream's settings, all set through the host route before Start.
struct StreamCase {
  const char* name;
  int32_t up;
  int32_t taps;
  bool vectorInput;   // false: the host's play buffer of hostBlock samples
  int32_t length;     // the input vector's length (vector input)
  int32_t hostBlock;  // the answer to request 11
  bool toPlayBuffer;  // output conversion: up * length == hostBlock
};

const StreamCase kStreams[] = {
    {"play buffer 256, up 2, 16 taps", 2, 16, false, 0, 256, false},
    {"play buffer 128, up 3, 61 taps", 3, 61, false, 0, 128, false},
    {"vector 64, up 4, 256 taps", 4, 256, true, 64, 512, false},
    {"play buffer 32, up 7, 1001 taps", 7, 1001, false, 0, 32, false},
    {"vector 2, up 200, 4096 taps", 200, 4096, true, 2, 512, false},
    {"vector 40, up 5, 2048 taps", 5, 2048, true, 40, 512, false},
    {"vector 16, up 8, 64 taps, out to the play buffer", 8, 64, true, 16, 128, true},
    {"play buffer 7, up 2, 33 taps", 2, 33, false, 0, 7, false},
};
constexpr int kStreamCount = static_cast<int>(sizeof kStreams / sizeof kStreams[0]);

int32_t InputLength(const StreamCase& c) { return c.vectorInput ? c.length : c.hostBlock; }

// One effect object with a host of its own.
struct Effect {
  std::unique_ptr<RecordingHost> host;
  std::unique_ptr<EffectProxy> proxy;

  Effect(PluginModule& module, int32_t hostBlock) : host(new RecordingHost()) {
    host->keepRequests = false;
    host->blockLength = hostBlock;
    host->inputFormats.assign(1, RecordingHost::MakeFormat(PF_PLAY_BUFFER, hostBlock));
    TeskEffect* effect = module.loadEffect(RecordingHost::Callback(), 0, 0);
    if (effect != nullptr) {
      host->Adopt(effect);
      proxy.reset(new EffectProxy(effect, 4));
    }
  }
  ~Effect() {
    if (proxy) proxy->Destroy(1);
  }
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  // The settings of a stream through SetParameter, as the host's user would set them.
  void Configure(const StreamCase& c) {
    int32_t taps = c.taps, up = c.up;
    proxy->SetParameter(PARAM_FILTER_TAPS, &taps);
    if (c.vectorInput) {
      PinFormat vector = RecordingHost::MakeFormat(PF_VECTOR_DOUBLE, c.length);
      proxy->SetParameter(PARAM_PIN_TYPE, &vector);
    }
    proxy->SetParameter(PARAM_UP_FACTOR, &up);
    if (c.toPlayBuffer) {
      const uint8_t on = 1;
      proxy->SetParameter(PARAM_OUTPUT_CONVERSION, &on);
    }
  }
};

// Streams blocks through a started effect; one fingerprint per block. A block the effect did
// not write (its output still the marker) is a failure of its own.
struct StreamResult {
  std::vector<uint64_t> fingerprints;
  int untouchedBlocks = 0;
  int wrongResults = 0;
};

void RunStream(EffectProxy& proxy, int stream, int blocks, StreamResult& result) {
  const StreamCase& c = kStreams[stream];
  const int32_t n = InputLength(c);
  std::vector<double> in(static_cast<size_t>(n));
  std::vector<double> out(static_cast<size_t>(c.up) * static_cast<size_t>(n));
  PinFormat inRecord = RecordingHost::MakeFormat(c.vectorInput ? PF_VECTOR_DOUBLE : PF_PLAY_BUFFER, n);
  PinFormat outRecord =
      RecordingHost::MakeFormat(c.toPlayBuffer ? PF_PLAY_BUFFER : PF_VECTOR_DOUBLE, static_cast<int32_t>(out.size()));
  inRecord.data = in.data();
  outRecord.data = out.data();
  PinFormat* inputs[1] = {&inRecord};
  PinFormat* outputs[1] = {&outRecord};
  result.fingerprints.reserve(static_cast<size_t>(blocks));
  for (int b = 0; b < blocks; ++b) {
    FillStressInput(stream, b, in);
    for (double& v : out) v = 1e300;
    if (proxy.Process(inputs, outputs, nullptr) != 1) ++result.wrongResults;
    if (out.back() == 1e300) ++result.untouchedBlocks;
    result.fingerprints.push_back(BlockFingerprint(out));
  }
}

class ThreadStress : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module.Open(PluginModule::DefaultPath())) << module.error(); }

  // What the creating thread does while the streams run, over and over: the dialog and the
  // parameters of stopped objects (values, pins, saved state, publication, the user's acts on
  // the dialog), a short stream of a stopped object of its own, and a whole object made and
  // destroyed.
  void BystanderRound(std::vector<std::unique_ptr<Effect>>& idle, UiDriver& ui, int round) {
    for (size_t i = 0; i < idle.size(); ++i) {
      EffectProxy& p = *idle[i]->proxy;
      const int32_t up = 2 + (round * 7 + static_cast<int32_t>(i)) % 199;
      const int32_t taps = 16 + (round * 131) % 4000;
      p.SetParameter(PARAM_UP_FACTOR, &up);
      p.SetParameter(PARAM_FILTER_TAPS, &taps);
      int32_t value = 0;
      p.GetParameter(PARAM_UP_FACTOR, &value);
      p.GetParameter(PARAM_FILTER_TAPS, &value);
      PinFormat pin = RecordingHost::MakeFormat(0, 0);
      p.GetParameter(PARAM_PIN_TYPE, &pin);
      p.GetPinInfo(0, 0, &pin);
      p.GetPinInfo(0, 1, &pin);
      PinFormat vector = RecordingHost::MakeFormat(PF_VECTOR_DOUBLE, 8 + round % 64);
      p.SetParameter(PARAM_PIN_TYPE, &vector);
      p.InputLengthChanged(64 + round % 512, 1);
      idle[i]->host->state.clear();
      p.SaveState();
      idle[i]->host->stateReadPosition = 0;
      p.LoadState();
      p.RegisterParameters();

      void* dialog = p.GetWindow();
      ui.Type(ui.Item(dialog, IDC_UP_FACTOR), std::to_string(3 + round % 50));
      ui.PressEnter(ui.Item(dialog, IDC_UP_FACTOR));
      ui.Type(ui.Item(dialog, IDC_FILTER_TAPS), std::to_string(20 + round % 900));
      ui.Leave(ui.Item(dialog, IDC_FILTER_TAPS));
      ui.Choose(ui.Item(dialog, IDC_PIN_KIND), round % 2);
      ui.Wheel(ui.Item(dialog, IDC_UP_FACTOR), (round % 2) ? 120 : -120);
      ui.Click(ui.Item(dialog, IDC_OUTPUT_CONVERSION));
      ui.Pump();
    }

    // A short stream of a stopped object, on this thread, between the others' blocks.
    Effect& own = *idle[0];
    own.Configure(kStreams[round % kStreamCount]);
    own.host->blockLength = kStreams[round % kStreamCount].hostBlock;
    own.proxy->Start();
    StreamResult ignored;
    RunStream(*own.proxy, round % kStreamCount, 3, ignored);
    own.proxy->Stop();

    Effect churn(module, 64);
    ASSERT_NE(churn.proxy, nullptr);
    churn.Configure(kStreams[(round + 3) % kStreamCount]);
    churn.proxy->GetWindow();
    ui.Pump();
  }

  PluginModule module;
};

TEST_F(ThreadStress, EightStreamsOnEightThreadsGiveTheBitsOfEachAlone) {
  const int blocks = StressBlocks(3000);

  // Each stream alone: its own object, started and streamed with nothing else running.
  std::vector<StreamResult> alone(kStreamCount);
  for (int s = 0; s < kStreamCount; ++s) {
    Effect e(module, kStreams[s].hostBlock);
    ASSERT_NE(e.proxy, nullptr);
    e.Configure(kStreams[s]);
    e.proxy->Start();
    RunStream(*e.proxy, s, blocks, alone[s]);
    e.proxy->Stop();
    ASSERT_EQ(0, alone[s].untouchedBlocks) << kStreams[s].name << ": the settings did not take";
    ASSERT_EQ(0, e.proxy->stackErrors) << e.proxy->lastStackError;
  }

  // The same streams together: made, configured and started here, streamed by a thread each.
  std::vector<std::unique_ptr<Effect>> running;
  for (int s = 0; s < kStreamCount; ++s) {
    running.emplace_back(new Effect(module, kStreams[s].hostBlock));
    ASSERT_NE(running.back()->proxy, nullptr);
    running.back()->Configure(kStreams[s]);
  }
  std::vector<std::unique_ptr<Effect>> idle;
  for (int i = 0; i < 3; ++i) {
    idle.emplace_back(new Effect(module, 512));
    ASSERT_NE(idle.back()->proxy, nullptr);
  }
#ifdef _WIN32
  std::unique_ptr<UiDriver> ui = MakeUiDriver();
#else
  std::unique_ptr<UiDriver> ui = MakeUiDriver(HeadlessOpsOf(idle[0]->proxy->GetWindow()));
#endif
  for (auto& e : running) e->proxy->Start();

  std::vector<StreamResult> together(kStreamCount);
  std::atomic<int> streaming(kStreamCount);
  // Every thread at its first block before this one starts its rounds.
  std::mutex gateLock;
  std::condition_variable gateOpen;
  int waiting = kStreamCount;
  std::vector<std::thread> threads;
  for (int s = 0; s < kStreamCount; ++s) {
    threads.emplace_back([&, s] {
      {
        std::unique_lock<std::mutex> hold(gateLock);
        if (--waiting == 0) gateOpen.notify_all();
        gateOpen.wait(hold, [&] { return waiting == 0; });
      }
      RunStream(*running[s]->proxy, s, blocks, together[s]);
      streaming.fetch_sub(1);
    });
  }
  {
    std::unique_lock<std::mutex> hold(gateLock);
    gateOpen.wait(hold, [&] { return waiting == 0; });
  }
  int rounds = 0;
  do {
    BystanderRound(idle, *ui, rounds++);
  } while (streaming.load() > 0 && !HasFatalFailure());
  for (std::thread& t : threads) t.join();
  for (auto& e : running) e->proxy->Stop();

  for (int s = 0; s < kStreamCount; ++s) {
    SCOPED_TRACE(kStreams[s].name);
    EXPECT_EQ(0, together[s].wrongResults);
    EXPECT_EQ(0, together[s].untouchedBlocks);
    ASSERT_EQ(alone[s].fingerprints.size(), together[s].fingerprints.size());
    for (size_t b = 0; b < alone[s].fingerprints.size(); ++b) {
      ASSERT_EQ(alone[s].fingerprints[b], together[s].fingerprints[b]) << "first different block: " << b;
    }
    EXPECT_EQ(0, running[s]->proxy->stackErrors) << running[s]->proxy->lastStackError;
  }
  for (auto& e : idle) EXPECT_EQ(0, e->proxy->stackErrors) << e->proxy->lastStackError;
  RecordProperty("bystander_rounds", rounds);
}

}  // namespace
