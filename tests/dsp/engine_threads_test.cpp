// The stream engine on many threads: eight engines, each started with settings of its own and
// streamed by a thread of its own, while the main thread keeps designing, starting and stopping
// engines of its own. Each stream must give the bits it gives alone. The engine's
// shared state is the heap pointers and the variant index, read by all; this is the test the
// 64-bit ThreadSanitizer build runs (scripts/threads.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsp/engine.h"
#include "tests/dsp/stress_streams.h"

namespace {

struct EngineCase {
  int32_t up;
  int32_t taps;
  int32_t n;  // input samples per block
};

const EngineCase kCases[] = {{2, 16, 256},   {3, 61, 128},  {4, 256, 64}, {7, 1001, 32},
                             {200, 4096, 2}, {5, 2048, 40}, {8, 64, 16},  {2, 33, 7}};
constexpr int kCaseCount = static_cast<int>(sizeof kCases / sizeof kCases[0]);

// One block's fingerprint per block; a refused block is -1's fingerprint of nothing (0).
std::vector<uint64_t> Stream(UpsampleEngine& engine, int stream, int blocks) {
  const EngineCase& c = kCases[stream];
  std::vector<double> in(static_cast<size_t>(c.n));
  std::vector<double> out(static_cast<size_t>(c.n) * static_cast<size_t>(c.up));
  std::vector<uint64_t> prints;
  prints.reserve(static_cast<size_t>(blocks));
  for (int b = 0; b < blocks; ++b) {
    FillStressInput(stream, b, in);
    const bool ran = EngineProcess(&engine, in.data(), c.n, out.data(), c.up);
    prints.push_back(ran ? BlockFingerprint(out) : 0);
  }
  return prints;
}

TEST(EngineThreads, EightEnginesOnEightThreadsGiveTheBitsOfEachAlone) {
  const int blocks = StressBlocks(2000);
  std::vector<std::vector<uint64_t>> alone(kCaseCount);
  for (int s = 0; s < kCaseCount; ++s) {
    UpsampleEngine engine;
    EngineStart(&engine, kCases[s].up, kCases[s].taps, kCases[s].n);
    alone[s] = Stream(engine, s, blocks);
    EngineStop(&engine);
  }

  // Each thread starts (designs and allocates for) its engine itself, as a host whose threads
  // make their own streams does; the designs run at the same time as each other's blocks.
  std::vector<UpsampleEngine> engines(kCaseCount);
  std::vector<std::vector<uint64_t>> together(kCaseCount);
  std::atomic<int> streaming(kCaseCount);
  std::vector<std::thread> threads;
  for (int s = 0; s < kCaseCount; ++s) {
    threads.emplace_back([&, s] {
      EngineStart(&engines[s], kCases[s].up, kCases[s].taps, kCases[s].n);
      together[s] = Stream(engines[s], s, blocks);
      streaming.fetch_sub(1);
    });
  }
  // Meanwhile this thread takes and gives back memory through the same heap pointers and runs
  // the same tables: designs, starts, short streams and stops of an engine of its own.
  int round = 0;
  do {
    const int s = round % kCaseCount;
    UpsampleEngine own;
    EngineStart(&own, kCases[s].up, kCases[s].taps + round % 17, kCases[s].n);
    Stream(own, s, 2);
    EngineStop(&own);
    std::vector<double> h(static_cast<size_t>(64 + round % 1000));
    DesignLowpass(UpsampleCutoff(2 + round % 199), h.data(), static_cast<int32_t>(h.size()), 2, 0);
    ++round;
  } while (streaming.load() > 0);
  for (std::thread& t : threads) t.join();
  for (UpsampleEngine& e : engines) EngineStop(&e);

  for (int s = 0; s < kCaseCount; ++s) {
    SCOPED_TRACE(testing::Message() << "up " << kCases[s].up << ", " << kCases[s].taps << " taps, blocks of "
                                    << kCases[s].n);
    ASSERT_EQ(alone[s].size(), together[s].size());
    for (size_t b = 0; b < alone[s].size(); ++b) {
      ASSERT_NE(0u, alone[s][b]) << "block " << b << " refused";
      ASSERT_EQ(alone[s][b], together[s][b]) << "first different block: " << b;
    }
  }
}

}  // namespace
