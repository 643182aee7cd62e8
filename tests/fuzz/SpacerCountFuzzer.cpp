// The spacer count on arbitrary frames: its sweeps may run far outside the
// counted region (over black or white runs), but must stay inside the frame
// and end. The frame is a heap block of exactly one frame's size, so
// AddressSanitizer stops at the first byte read or written beyond it, and
// the fuzzer's per-input timeout catches a sweep that never ends.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FrameFromBytes.h"
#include "SpacerCount.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One block for the whole run: a fresh megabyte each time would cost more
  // than the count itself. Fill overwrites all of it.
  static const std::unique_ptr<uint8_t[]> frame(new uint8_t[kFrameBytes]);
  fuzz_frame::Fill(data, size, frame.get());
  const int32_t count = CountSpacers(frame.get());
  // Each counted spot holds at least one of the frame's pixels.
  if (count < 0 || count > kFramePixelCount) std::abort();
  return 0;
}
