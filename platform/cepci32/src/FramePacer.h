// Paces grabs like a card that captures the video signal continuously:
// frame ticks at a fixed rate on the steady clock, the first one at ceInit.
#ifndef CEPCI32_SRC_FRAMEPACER_H
#define CEPCI32_SRC_FRAMEPACER_H

#include <chrono>
#include <cstdint>

namespace cepci32 {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // Frame 1 arrives now; later frames follow at
  // `framesPerSecondNum / framesPerSecondDen`. No frame is taken yet.
  void start(uint64_t framesPerSecondNum, uint64_t framesPerSecondDen);

  // A new frame rate from the current tick on; frame numbers keep rising.
  void changeRate(uint64_t framesPerSecondNum, uint64_t framesPerSecondDen);

  // Takes the newest frame that has arrived and no take has had yet, at
  // once; when the newest one has been taken, blocks until the next tick.
  // Returns the frame's number (at least 1).
  uint64_t takeFrame();

  // The moment tick `tick` falls (the frame's arrival from the "signal").
  Clock::time_point tickTime(uint64_t tick) const { return timeOfTick(tick); }

 private:
  uint64_t tickAt(Clock::time_point t) const;
  Clock::time_point timeOfTick(uint64_t tick) const;

  Clock::time_point base_{};
  uint64_t baseTick_ = 1;
  uint64_t taken_ = 0;  // the last frame taken; 0 before the first
  uint64_t num_ = 1, den_ = 1;
};

}  // namespace cepci32

#endif
