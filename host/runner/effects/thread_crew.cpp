#include "host/runner/effects/thread_crew.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "host/runner/system/signals.h"

namespace {

// Spins before sleeping: a share of a few microseconds should not pay for a wake-up.
constexpr int kSpins = 4000;

inline void Pause() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

// A new generation hands the crew its shares; pending counts the crew threads still at theirs.
struct ThreadCrew::Crew {
  explicit Crew(Share share) : share(std::move(share)) {}
  void Loop(int thread, uint64_t seen);

  Share share;
  std::vector<std::thread> threads;
  std::mutex lock;
  std::condition_variable wake, done;
  std::atomic<uint64_t> generation{0};
  std::atomic<int> pending{0};
  bool quit = false;
  int running = 1;  // threads running a hand-over, the caller's included
};

ThreadCrew::ThreadCrew(Share share) : crew_(std::make_unique<Crew>(std::move(share))) {}

ThreadCrew::~ThreadCrew() { Stop(); }

int ThreadCrew::threads() const { return crew_->running; }

int ThreadCrew::Start(int wanted) {
  Crew& crew = *crew_;
  crew.running = wanted;
  crew.quit = false;
  // Each thread counts from the generation before the first hand-over, whenever it gets going.
  const uint64_t first = crew.generation.load();
  {
    FatalSignalBlock block;  // the crew inherits the mask
    for (int t = 1; t < wanted; ++t) {
      try {
        crew.threads.emplace_back(&Crew::Loop, &crew, t, first);
      } catch (const std::system_error&) {
        break;  // the system gives no more threads: the shares are split among those there are
      }
    }
  }
  crew.running = static_cast<int>(crew.threads.size()) + 1;
  return crew.running;
}

void ThreadCrew::Stop() {
  Crew& crew = *crew_;
  {
    std::lock_guard<std::mutex> hold(crew.lock);
    crew.quit = true;
    crew.wake.notify_all();
  }
  for (std::thread& t : crew.threads) t.join();
  crew.threads.clear();
  crew.running = 1;
}

// Each hand-over goes through the lock even when the spinning saw it first, so that every share's
// records and output are ordered by the lock (which thread checkers follow).
void ThreadCrew::Crew::Loop(int thread, uint64_t seen) {
  AllowFaultSignals();
  for (;;) {
    for (int i = 0; i < kSpins && generation.load() == seen; ++i) Pause();
    {
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [&] { return quit || generation.load() != seen; });
      if (generation.load() == seen) return;  // told to quit, no hand-over pending
      seen = generation.load();
    }
    share(thread, running);
    std::lock_guard<std::mutex> hold(lock);
    if (pending.fetch_sub(1) == 1) done.notify_one();
  }
}

void ThreadCrew::Run() {
  Crew& crew = *crew_;
  if (!crew.threads.empty()) {
    std::lock_guard<std::mutex> hold(crew.lock);
    crew.pending.store(static_cast<int>(crew.threads.size()));
    crew.generation.fetch_add(1);
    crew.wake.notify_all();
  }
  crew.share(0, crew.running);
  if (!crew.threads.empty()) {
    for (int i = 0; i < kSpins && crew.pending.load() != 0; ++i) Pause();
    std::unique_lock<std::mutex> hold(crew.lock);
    crew.done.wait(hold, [&] { return crew.pending.load() == 0; });
  }
}
