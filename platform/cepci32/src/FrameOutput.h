// Turns a source picture into the bytes the card writes on a grab: the
// picture sampled (nearest pixel) to the capture size, rows bottom row first
// when upright, packed at width x bytes-per-pixel, in the image format.
#ifndef CEPCI32_SRC_FRAMEOUTPUT_H
#define CEPCI32_SRC_FRAMEOUTPUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cepci32/PictureFile.h"

namespace cepci32 {

// Image-format codes the card takes.
constexpr int32_t kFormat16 = 2;  // 5-6-5, little-endian
constexpr int32_t kFormat24 = 4;  // blue, green, red
constexpr int32_t kFormat32 = 9;  // blue, green, red, 0

inline bool isImageFormat(int32_t code) { return code == kFormat16 || code == kFormat24 || code == kFormat32; }

inline int bytesPerPixel(int32_t formatCode) {
  switch (formatCode) {
    case kFormat16: return 2;
    case kFormat32: return 4;
    default: return 3;
  }
}

inline size_t frameBytes(int width, int height, int32_t formatCode) {
  return size_t(width) * size_t(height) * size_t(bytesPerPixel(formatCode));
}

class FrameOutput {
 public:
  // Writes `picture` as a width x height frame of `formatCode` into `out`.
  // `upright` false delivers the picture upside down (top row first).
  void write(const Picture& picture, int width, int height, int32_t formatCode, bool upright,
             uint8_t* out);

 private:
  std::vector<int> sourceColumn_;  // kept between grabs: the map rarely changes
};

}  // namespace cepci32

#endif
