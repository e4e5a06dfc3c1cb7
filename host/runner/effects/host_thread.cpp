// The host's thread (host_thread.h): a queue of calls that one serving thread runs in turn.
#include "host/runner/effects/host_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace host_thread {
namespace {

struct Pending {
  const std::function<void()>* task;
  bool done = false;
};

struct State {
  std::mutex lock;
  std::condition_variable work, done;
  std::deque<Pending*> queue;
  bool serving = false;
  std::thread::id server;
  unsigned long wakes = 0;  // Wake calls so far: none is lost between a look at finished() and the wait
};

// Made on first use and never destroyed: a run that serves no thread leaves its condition
// variables untouched, and nothing is torn down under a thread still calling at exit.
State& Shared() {
  static State* state = new State;
  return *state;
}

}  // namespace

void Call(const std::function<void()>& task) {
  State& g = Shared();
  std::unique_lock<std::mutex> lock(g.lock);
  if (!g.serving || std::this_thread::get_id() == g.server) {
    lock.unlock();
    task();
    return;
  }
  Pending pending{&task};
  g.queue.push_back(&pending);
  g.work.notify_one();
  g.done.wait(lock, [&] { return pending.done; });
}

void BeginServing() {
  State& g = Shared();
  std::lock_guard<std::mutex> lock(g.lock);
  g.serving = true;
  g.server = std::this_thread::get_id();
}

void Serve(const std::function<bool()>& finished) {
  BeginServing();
  State& g = Shared();
  std::unique_lock<std::mutex> lock(g.lock);
  for (;;) {
    while (!g.queue.empty()) {
      Pending* pending = g.queue.front();
      g.queue.pop_front();
      lock.unlock();
      (*pending->task)();
      lock.lock();
      pending->done = true;
      g.done.notify_all();
    }
    const unsigned long seen = g.wakes;
    lock.unlock();
    const bool over = finished();
    lock.lock();
    if (over && g.queue.empty()) break;
    g.work.wait(lock, [&] { return !g.queue.empty() || g.wakes != seen; });
  }
  g.serving = false;
}

void Wake() {
  State& g = Shared();
  std::lock_guard<std::mutex> lock(g.lock);
  ++g.wakes;
  g.work.notify_one();
}

}  // namespace host_thread
