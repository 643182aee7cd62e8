#include "StartupTask.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace vcl {
namespace {

// Linux keeps a nice value for each thread: this lowers the calling
// thread's alone. Yielding then gives the core back to the thread that made
// this one, where the scheduler ran the new thread first.
void StepBehindMainThread() {
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
  sched_yield();
}

}  // namespace

void StartupTask::Start(std::function<void()> work) { Launch(std::move(work), false); }

void StartupTask::StartBehindMainThread(std::function<void()> work) {
  if (thread_) return;
  work_ = work;
  Launch(std::move(work), true);
}

void StartupTask::Launch(std::function<void()> work, bool behind) {
  if (thread_) return;
  std::atomic<bool>* finished = finished_ = new std::atomic<bool>(false);
  thread_ = new std::thread([finished, work = std::move(work), behind] {
    if (behind) StepBehindMainThread();
    work();
    finished->store(true, std::memory_order_release);
  });
}

void StartupTask::Await() {
  // Joined or left to end on its own, the helper is no longer joinable:
  // the result is there.
  if (!thread_ || !thread_->joinable()) return;
  if (work_ && !finished_->load(std::memory_order_acquire)) {
    // The helper goes on unwaited for: it ends on its own, and its work's
    // second result changes nothing.
    thread_->detach();
    work_();
    return;
  }
  thread_->join();
}

}  // namespace vcl
