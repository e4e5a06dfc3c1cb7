// The host's thread: the effect's contract has every slot but Process called one at a time on
// the thread that made the objects, while Process may run on others. A single conversion makes
// and drives its objects on its own thread, so Call runs the task in place; so does each file of
// a batch, in a process of its own (file_process.h). Serve is for a caller that converts several
// files at once on threads of one process: its thread then serves the calls of all of them, each
// object made, configured, started, stopped and destroyed there, only its blocks run on the
// conversions' threads.
#pragma once

#include <functional>

namespace host_thread {

// Runs task on the host's thread and returns when it has run; in place when no thread serves.
void Call(const std::function<void()>& task);

// Makes the calling thread the host's: from now on other threads' calls wait for it to Serve
// them. Before the threads that call are started.
void BeginServing();
// Serves the calls of other threads until finished() is true (checked after every call and
// whenever Wake is called); then the calls run in place again.
void Serve(const std::function<bool()>& finished);
// Makes Serve look at finished() again.
void Wake();

}  // namespace host_thread
