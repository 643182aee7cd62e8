// One piece of start-up work run on a helper thread while the main thread
// goes on, and waited for before its result is first needed.
#ifndef VCL_STARTUP_TASK_H
#define VCL_STARTUP_TASK_H

#include <thread>
#include <utility>

namespace vcl {

// Started and waited for on the main thread only. The thread is never
// destroyed, so a process that ends without waiting (exit from a start-up
// failure) does not end in std::terminate.
class StartupTask {
 public:
  // Starts `work` on its helper thread, unless it was started before.
  template <class Work>
  void Start(Work work) {
    if (!thread_) thread_ = new std::thread(std::move(work));
  }

  // Waits for the work (at once when none was started, or when it has been
  // waited for already).
  void Await() {
    if (thread_ && thread_->joinable()) thread_->join();
  }

 private:
  std::thread* thread_ = nullptr;
};

}  // namespace vcl

#endif
