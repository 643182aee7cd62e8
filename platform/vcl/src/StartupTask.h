// One piece of start-up work run on a helper thread while the main thread
// goes on, and waited for before its result is first needed.
#ifndef VCL_STARTUP_TASK_H
#define VCL_STARTUP_TASK_H

#include <atomic>
#include <functional>
#include <thread>

namespace vcl {

// Started and waited for on the main thread only. The thread is never
// destroyed, so a process that ends without waiting (exit from a start-up
// failure) does not end in std::terminate.
class StartupTask {
 public:
  // Starts `work` on its helper thread, unless it was started before. The
  // helper runs at the main thread's priority, as do the threads the work
  // starts, which inherit it.
  void Start(std::function<void()> work);

  // Starts `work` on its helper thread at the lowest priority, unless it was
  // started before: for work that starts no threads and may run twice, also
  // at the same time.
  //
  // A scheduler may put a new thread on the core of the thread that made it
  // and run it first, or keep the two on one core; the helper then takes
  // time from the main thread, whose own work is the start's critical path.
  // Behind it, the helper runs in the main thread's waits (for the X
  // server's replies) or on a core the main thread leaves free. Should the
  // main thread need the result before the helper has it (a busy core gives
  // the helper next to no time), the main thread does the work itself
  // rather than wait on a helper that may not run.
  void StartBehindMainThread(std::function<void()> work);

  // Returns once the work's result is there: at once when none was started
  // or the work has been done; otherwise it waits for the helper, or does
  // the work itself as above.
  void Await();

 private:
  void Launch(std::function<void()> work, bool behind);

  std::thread* thread_ = nullptr;
  // Set by the helper once its work is done; like the thread, never freed,
  // so a helper left to end on its own never outlives it.
  std::atomic<bool>* finished_ = nullptr;
  std::function<void()> work_;  // the main thread's own copy, for work it may do itself
};

}  // namespace vcl

#endif
