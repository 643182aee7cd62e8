// Work on many threads, results taken in the order given: how -j measures
// files in parallel and still prints exactly what one thread prints.
#ifndef FREEZE_MEASURE_INORDER_H
#define FREEZE_MEASURE_INORDER_H

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace measure {

// Calls work(i) for every i in 0..count-1 and take(i, result) on the calling
// thread for i = 0, 1, 2, ... in order, until take returns false. With `threads` above 1 the work runs
// on that many threads, each on its own copy of `work` (so buffers it holds
// are its own), at most `ahead` items beyond the one being taken, which
// bounds the memory of results waiting their turn. An exception thrown by
// work(i) is thrown again from here when item i's turn comes.
template <class Work, class Take>
void runInOrder(size_t count, unsigned threads, size_t ahead, const Work& work, Take take) {
  using Result = decltype(std::declval<Work&>()(size_t(0)));
  if (threads <= 1 || count <= 1) {
    Work own = work;
    for (size_t i = 0; i < count; ++i)
      if (!take(i, own(i))) return;
    return;
  }
  if (ahead < threads) ahead = threads;
  if (ahead > count) ahead = count;
  struct Slot {
    std::optional<Result> result;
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

  const auto worker = [&]() {
    Work own = work;
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> lock(mutex);
        room.wait(lock, [&] { return stopping || claimed == count || claimed < taken + ahead; });
        if (stopping || claimed == count) return;
        i = claimed++;
      }
      Slot slot;
      try {
        slot.result.emplace(own(i));
      } catch (...) {
        slot.error = std::current_exception();
      }
      bool awaitedNow;
      {
        std::lock_guard<std::mutex> lock(mutex);
        slots[i % ahead] = std::move(slot);
        awaitedNow = i == awaited;
      }
      if (awaitedNow) finished.notify_one();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);

  std::exception_ptr failure;
  bool more = true;
  for (size_t i = 0; i < count && more && !failure; ++i) {
    Slot slot;
    {
      std::unique_lock<std::mutex> lock(mutex);
      awaited = i;
      finished.wait(lock, [&] { return slots[i % ahead].result || slots[i % ahead].error; });
      awaited = kNone;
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
