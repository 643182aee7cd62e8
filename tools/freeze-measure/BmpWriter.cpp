#include "BmpWriter.h"

#include <algorithm>

#include "vcl/BmpFile.h"

namespace measure {

std::vector<uint8_t> bmpFileBytes(const Frame& frame) {
  // The station's own file layout; 1920-byte rows need no padding, so the
  // frame's rows go in as they are.
  std::vector<uint8_t> out = NewBmpFile24(kFrameWidth, kFrameHeight);
  std::copy(frame.begin(), frame.end(), out.begin() + kBmpHeaderSize);
  return out;
}

}  // namespace measure
