// Paces grabs like a card waiting for the next frame of the video signal:
// frame ticks at a fixed rate on the steady clock, counted from ceInit.
#ifndef CEPCI32_SRC_FRAMEPACER_H
#define CEPCI32_SRC_FRAMEPACER_H

#include <chrono>
#include <cstdint>

namespace cepci32 {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // Tick 0 is now; frames follow at `framesPerSecondNum / framesPerSecondDen`.
  void start(uint64_t framesPerSecondNum, uint64_t framesPerSecondDen);

  // A new frame rate from the current tick on; frame numbers keep rising.
  void changeRate(uint64_t framesPerSecondNum, uint64_t framesPerSecondDen);

  // Blocks until the next tick after now and returns its number (at least 1).
  uint64_t waitForNextTick();

  // The moment tick `tick` falls (the frame's arrival from the "signal").
  Clock::time_point tickTime(uint64_t tick) const { return timeOfTick(tick); }

 private:
  uint64_t tickAt(Clock::time_point t) const;
  Clock::time_point timeOfTick(uint64_t tick) const;

  Clock::time_point base_{};
  uint64_t baseTick_ = 0;
  uint64_t num_ = 1, den_ = 1;
};

}  // namespace cepci32

#endif
