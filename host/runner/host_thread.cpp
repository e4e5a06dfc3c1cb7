// The host's thread (host_thread.h): a queue of calls that one serving thread runs in turn.
#include "host/runner/host_thread.h"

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

std::mutex gLock;
std::condition_variable gWork, gDone;
std::deque<Pending*> gQueue;
bool gServing = false;
std::thread::id gServer;
unsigned long gWakes = 0;  // Wake calls so far: none is lost between a look at finished() and the wait

}  // namespace

void Call(const std::function<void()>& task) {
  std::unique_lock<std::mutex> lock(gLock);
  if (!gServing || std::this_thread::get_id() == gServer) {
    lock.unlock();
    task();
    return;
  }
  Pending pending{&task};
  gQueue.push_back(&pending);
  gWork.notify_one();
  gDone.wait(lock, [&] { return pending.done; });
}

void BeginServing() {
  std::lock_guard<std::mutex> lock(gLock);
  gServing = true;
  gServer = std::this_thread::get_id();
}

void Serve(const std::function<bool()>& finished) {
  BeginServing();
  std::unique_lock<std::mutex> lock(gLock);
  for (;;) {
    while (!gQueue.empty()) {
      Pending* pending = gQueue.front();
      gQueue.pop_front();
      lock.unlock();
      (*pending->task)();
      lock.lock();
      pending->done = true;
      gDone.notify_all();
    }
    const unsigned long seen = gWakes;
    lock.unlock();
    const bool over = finished();
    lock.lock();
    if (over && gQueue.empty()) break;
    gWork.wait(lock, [&] { return !gQueue.empty() || gWakes != seen; });
  }
  gServing = false;
}

void Wake() {
  std::lock_guard<std::mutex> lock(gLock);
  ++gWakes;
  gWork.notify_one();
}

}  // namespace host_thread
