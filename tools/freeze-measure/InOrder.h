// Work on many threads, results taken in the order given: how -j measures
// files in parallel and still prints exactly what one thread prints.
#ifndef FREEZE_MEASURE_INORDER_H
#define FREEZE_MEASURE_INORDER_H

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace measure {

// Calls work(i) for every i in 0..count-1 and take(i, result) on the calling
// thread for i = 0, 1, 2, ... in order, until take returns false. With
// `threads` above 1 the work runs on that many threads, the calling one
// among them, each on its own copy of `work` (so buffers it holds are its
// own), at most `ahead` items beyond the one being taken, which bounds the
// memory of results waiting their turn. An exception thrown by work(i) is
// thrown again from here when item i's turn comes. The threads' copies of
// the work end with the run, after every thread has ended, or, given
// `kept`, are left there for the caller (one that leaves their buffers to
// the process's exit).
//
// The calling thread works too while the item it is to take is not ready:
// a taker that slept for every item would be woken once an item, which
// costs the waking thread and the waking core more than taking it does.
template <class Work, class Take>
void runInOrder(size_t count, unsigned threads, size_t ahead, const Work& work, Take take,
                std::vector<Work>* kept = nullptr) {
  using Result = decltype(std::declval<Work&>()(size_t(0)));
  if (threads > count) threads = unsigned(count);  // a thread without an item only costs its start
  std::vector<Work> ownsHere;
  std::vector<Work>& owns = kept ? *kept : ownsHere;
  owns.clear();
  owns.reserve(std::max(threads, 1u));
  while (owns.size() < std::max(threads, 1u)) owns.push_back(work);
  if (threads <= 1) {
    Work& own = owns[0];
    for (size_t i = 0; i < count; ++i)
      if (!take(i, own(i))) return;
    return;
  }
  if (ahead < threads) ahead = threads;
  if (ahead > count) ahead = count;
  // A slot holds its result on the heap: the window is made (and its memory
  // touched) before any thread starts, and a plain results' window is
  // thousands of items deep, most of them never all waiting at once; under
  // the lock a result then moves as one pointer.
  struct Slot {
    std::unique_ptr<Result> result;
    std::exception_ptr error;
  };
  std::vector<Slot> slots(ahead);
  std::mutex mutex;
  // Two signals, so each wakes only who waits for it: the taker for a
  // finished item, one worker for a freed slot.
  std::condition_variable finished, room;
  size_t claimed = 0, taken = 0;
  // The item the taker sleeps for, if it does: only its end wakes the taker,
  // not every item finishing ahead of it.
  constexpr size_t kNone = size_t(-1);
  size_t awaited = kNone;
  bool stopping = false;  // the taker left early (take stopped or threw)

  const auto roomAhead = [&] { return claimed < count && claimed < taken + ahead; };
  // Runs item i, claimed under the lock, without it, and keeps its result
  // in its slot; true when the taker sleeps for it.
  const auto runItem = [&](Work& own, size_t i) {
    Slot slot;
    try {
      slot.result = std::make_unique<Result>(own(i));
    } catch (...) {
      slot.error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    slots[i % ahead] = std::move(slot);
    return i == awaited;
  };
  // Each thread's copy of the work lives in `owns`, not on its thread, and
  // ends after every thread has: the buffers it holds are then given back
  // with no other thread of the process running. Given back while others
  // run, each of them must stop to flush its TLB, which on a busy machine
  // (or a virtual one whose other cores are away) can take milliseconds.
  const auto worker = [&](unsigned t) {
    Work& own = owns[t];
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> lock(mutex);
        room.wait(lock, [&] { return stopping || claimed == count || roomAhead(); });
        if (stopping || claimed == count) return;
        i = claimed++;
      }
      if (runItem(own, i)) finished.notify_one();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker, t);

  Work& own = owns[0];
  std::exception_ptr failure;
  bool more = true;
  for (size_t i = 0; i < count && more && !failure; ++i) {
    Slot slot;
    {
      std::unique_lock<std::mutex> lock(mutex);
      const auto ready = [&] { return slots[i % ahead].result || slots[i % ahead].error; };
      while (!ready()) {
        if (roomAhead()) {
          const size_t next = claimed++;
          lock.unlock();
          runItem(own, next);
          lock.lock();
          continue;
        }
        awaited = i;
        finished.wait(lock, ready);
        awaited = kNone;
      }
      slot = std::move(slots[i % ahead]);
      slots[i % ahead] = Slot();
      ++taken;
    }
    room.notify_one();
    try {
      if (slot.error) std::rethrow_exception(slot.error);
      more = take(i, std::move(*slot.result));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  room.notify_all();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace measure

#endif
