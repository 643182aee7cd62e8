/*
 * Paces frames by numbered ticks at a rate of num/den a second, both nonzero. Tick times are
 * computed from a base tick and its time rather than by adding up intervals, so rounding does not
 * accumulate.
 */
#include "FramePacer.h"

#include <thread>

namespace cepci32 {
namespace {
constexpr unsigned __int128 kNanosPerSecond = 1000000000;
}

void FramePacer::start(uint64_t num, uint64_t den) {
  base_ = Clock::now();
  baseTick_ = 1;
  taken_ = 0;
  num_ = num;
  den_ = den;
}

void FramePacer::changeRate(uint64_t num, uint64_t den) {
  // Must be worked out at the old rate before num_ and den_ change; numbering then continues from
  // this tick.
  const uint64_t tick = tickAt(Clock::now());
  const Clock::time_point tickTime = timeOfTick(tick);
  baseTick_ = tick;
  base_ = tickTime;
  num_ = num;
  den_ = den;
}

// Ticks in whole nanoseconds with 128-bit products: exact at 30000/1001
// frames a second for as long as the process runs.
uint64_t FramePacer::tickAt(Clock::time_point t) const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(t - base_).count();
  if (elapsed <= 0) return baseTick_;
  return baseTick_ + uint64_t((unsigned __int128)elapsed * num_ / (kNanosPerSecond * den_));
}

FramePacer::Clock::time_point FramePacer::timeOfTick(uint64_t tick) const {
  const unsigned __int128 ticks = tick - baseTick_;
  const unsigned __int128 total = kNanosPerSecond * den_ * ticks;
  // Rounding down could wake takeFrame just before its tick.
  const uint64_t nanos = uint64_t((total + num_ - 1) / num_);  // round up: never early
  return base_ + std::chrono::nanoseconds(nanos);
}

uint64_t FramePacer::takeFrame() {
  const uint64_t newest = tickAt(Clock::now());
  // A late caller gets the newest tick at once and the missed ones are skipped; otherwise it
  // sleeps until the next.
  if (newest > taken_) return taken_ = newest;
  taken_ = newest + 1;
  std::this_thread::sleep_until(timeOfTick(taken_));
  return taken_;
}

}  // namespace cepci32
