/*
 * Hands copied frames through a bounded queue to one thread that writes them in order. One mutex
 * guards the queue, flags and failures, and one condition variable signals every change, so each
 * waiter tests its own condition again.
 */
#include "MarkedWriter.h"

namespace measure {

// A limit of 0 becomes 1, or add would wait forever. The thread is the last member, so all that
// run uses exists before it starts.
MarkedWriter::MarkedWriter(Write write, size_t waiting)
    : write_(std::move(write)), waiting_(waiting ? waiting : 1), thread_([this] { run(); }) {}

MarkedWriter::~MarkedWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void MarkedWriter::add(std::string path, const Frame& frame) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return queue_.size() < waiting_; });
  queue_.emplace_back(std::move(path), frame);
  lock.unlock();
  changed_.notify_all();
}

std::vector<std::string> MarkedWriter::takeFailures() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::move(failures_);
}

void MarkedWriter::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void MarkedWriter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) return;  // ending, and nothing left to write
    std::pair<std::string, Frame> item = std::move(queue_.front());
    queue_.pop_front();
    // The queue may be empty while a frame is still being written; finish needs this flag to wait
    // for it.
    busy_ = true;
    lock.unlock();
    changed_.notify_all();  // room for the next frame
    std::string why;
    const bool written = write_(item.first, item.second, why);
    lock.lock();
    busy_ = false;
    if (!written) failures_.push_back(why);
    changed_.notify_all();
  }
}

}  // namespace measure
