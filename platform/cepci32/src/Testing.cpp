// The test seam (cepci32/Testing.h): what the card holds about its last
// grab, for tests and tools that must know which frame they were given. In
// a file of its own so that it can stay out of the installed library.
#include "cepci32/Testing.h"

#include <mutex>

#include "CardState.h"

namespace cepci32 {

uint64_t currentFrameNumber() {
  std::lock_guard<std::mutex> lock(card().mutex);
  return card().lastFrame;
}

std::chrono::steady_clock::time_point lastFrameArrival() {
  std::lock_guard<std::mutex> lock(card().mutex);
  return card().lastArrival;
}

uint32_t currentSeed() {
  std::lock_guard<std::mutex> lock(card().mutex);
  return card().config.seed;
}

}  // namespace cepci32
