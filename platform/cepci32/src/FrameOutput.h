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

// Where picture row `y` (from the top) of a frame of `height` rows goes in
// the frame buffer: an upright frame is stored bottom row first.
inline uint8_t* frameRow(uint8_t* out, int y, int height, size_t rowBytes, bool upright) {
  return out + size_t(upright ? height - 1 - y : y) * rowBytes;
}

// Before picture row `y` of a frame of `height` rows is written: asks for
// the lines of the frame row two picture rows further on. An upright frame
// goes bottom row first, each row at a lower address than the one before,
// which the processor's own prefetching does not follow; the frame buffer's
// lines, out of the cache again by the next frame, would otherwise each be
// fetched only when first written (a third of a live 640 x 480 frame's
// copy, a quarter of the scene's rendering, in the running station).
inline void prefetchFrameRowAhead(uint8_t* out, int y, int height, size_t rowBytes, bool upright) {
  constexpr int kRowsAhead = 2;
  if (y + kRowsAhead >= height) return;
  const uint8_t* later = frameRow(out, y + kRowsAhead, height, rowBytes, upright);
  for (size_t at = 0; at < rowBytes; at += 64) __builtin_prefetch(later + at, 1);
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
