// A crew of threads that each run their share of one job at every hand-over: the caller's thread
// is thread 0 and runs its own share while threads 1 to N - 1 run theirs, and Run returns once
// every share is done. Between hand-overs a crew thread spins briefly (a job of a few
// microseconds should not pay for a wake-up), then sleeps. Knows nothing of what a share does.
#pragma once

#include <functional>
#include <memory>

class ThreadCrew {
 public:
  // share(thread, threads): the part of the job of thread `thread` out of `threads` running it.
  using Share = std::function<void(int thread, int threads)>;

  explicit ThreadCrew(Share share);
  ~ThreadCrew();
  ThreadCrew(const ThreadCrew&) = delete;
  ThreadCrew& operator=(const ThreadCrew&) = delete;

  // Starts threads 1 to wanted - 1, fewer when the system cannot start as many (the shares are
  // then split among those there are), with the fatal signals blocked: they are the main
  // thread's to handle. Returns threads().
  int Start(int wanted);
  // One hand-over: share(t, threads()) on every thread, thread 0 on the caller's; returns when
  // all are done. Without Start (or after Stop) the caller runs share(0, 1) alone.
  void Run();
  // Ends the crew once it is idle; threads() is 1 again.
  void Stop();
  // The threads that run a hand-over, the caller's included.
  int threads() const;

 private:
  struct Crew;
  std::unique_ptr<Crew> crew_;
};
