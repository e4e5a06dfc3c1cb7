// tarvex-bench-host: what one request costs the shipped host (host/refhost) when it only answers,
// as tarvex-run's hosts do while streaming: the effect's one request of each block, the host
// block length (HC_GET_BLOCK_LENGTH), sent through RecordingHost::Callback with recording off.
// Each thread sends the requests of effect objects of its own, as the runner's crew does, so the
// cost of finding the host that adopted an object, and whatever the threads share doing so, is
// what the rows compare. The objects are stand-ins: the host only ever uses their addresses.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "effect/abi.h"
#include "host/refhost/recording_host.h"

namespace {

// Two objects per thread (a stereo run on one thread sends its requests alternately) for up to
// eight threads, each adopted by a host of its own that keeps no record.
constexpr int kObjectsPerThread = 2;
constexpr int kMaxThreads = 8;

struct Bank {
  Bank() {
    for (int i = 0; i < kObjectsPerThread * kMaxThreads; ++i) {
      hosts.push_back(std::make_unique<RecordingHost>());
      hosts.back()->keepRequests = false;
      hosts.back()->blockLength = 16;
      hosts.back()->Adopt(Object(i));
    }
  }
  TeskEffect* Object(int i) { return reinterpret_cast<TeskEffect*>(&stands[i]); }
  alignas(64) uint32_t stands[kObjectsPerThread * kMaxThreads][16] = {};
  std::vector<std::unique_ptr<RecordingHost>> hosts;
};

Bank& TheBank() {
  static Bank bank;
  return bank;
}

void BlockLengthRequest(benchmark::State& state) {
  Bank& bank = TheBank();
  const HostCallback callback = RecordingHost::Callback();
  TeskEffect* objects[kObjectsPerThread];
  for (int i = 0; i < kObjectsPerThread; ++i) objects[i] = bank.Object(state.thread_index() * kObjectsPerThread + i);
  int64_t sum = 0;
  for (auto _ : state) {
    for (TeskEffect* object : objects) sum += callback(object, HC_GET_BLOCK_LENGTH, 0, 1);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kObjectsPerThread);
}

}  // namespace

BENCHMARK(BlockLengthRequest)->ThreadRange(1, kMaxThreads)->UseRealTime();

BENCHMARK_MAIN();
