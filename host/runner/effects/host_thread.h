// The host's thread: the effect's contract has every slot but Process called one at a time on
// the thread that made the objects, while Process may run on others. A single conversion makes
// and drives its objects on its own thread, so Call runs the task in place; a batch converts
// several files at once on threads of their own, and its first thread serves (Serve) the calls
// of all of them: each object is made, configured, started, stopped and destroyed there, and
// only its blocks run on the conversion's threads.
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
