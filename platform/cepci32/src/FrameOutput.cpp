/*
 * Samples a picture to the capture size and packs it in the requested pixel format, row by row.
 * frameRow decides where each row lands, so flipping needs no second pass.
 */
#include "FrameOutput.h"

#include <cstring>

namespace cepci32 {

void FrameOutput::write(const Picture& picture, int width, int height, int32_t formatCode,
                        bool upright, uint8_t* out) {
  const int bpp = bytesPerPixel(formatCode);
  const size_t outStride = size_t(width) * bpp;
  const size_t inStride = size_t(picture.width) * 3;
  const bool sameWidth = picture.width == width;
  if (!sameWidth) {
    sourceColumn_.resize(width);
    // Nearest column to the left: from 640 to 320 wide, x = 10 reads column 20.
    for (int x = 0; x < width; ++x) sourceColumn_[x] = int(int64_t(x) * picture.width / width);
  }
  for (int y = 0; y < height; ++y) {  // y: picture row from the top
    const int sourceY = int(int64_t(y) * picture.height / height);
    const uint8_t* in = &picture.bgr[size_t(sourceY) * inStride];
    uint8_t* row = frameRow(out, y, height, outStride, upright);
    prefetchFrameRowAhead(out, y, height, outStride, upright);
    // Source and output bytes are laid out alike here, so whole rows are copied.
    if (sameWidth && formatCode == kFormat24) {
      std::memcpy(row, in, outStride);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = in + size_t(sameWidth ? x : sourceColumn_[x]) * 3;
      if (formatCode == kFormat24) {
        row[0] = p[0];
        row[1] = p[1];
        row[2] = p[2];
        row += 3;
      } else if (formatCode == kFormat32) {
        row[0] = p[0];
        row[1] = p[1];
        row[2] = p[2];
        row[3] = 0;
        row += 4;
      } else {
        // Red takes the top 5 bits, green 6, blue 5: blue 255, green 128, red 0 gives 0x041F,
        // stored as 1F 04.
        const unsigned v = unsigned(p[2] >> 3) << 11 | unsigned(p[1] >> 2) << 5 | unsigned(p[0] >> 3);
        row[0] = static_cast<uint8_t>(v & 0xff);
        row[1] = static_cast<uint8_t>(v >> 8);
        row += 2;
      }
    }
  }
}

}  // namespace cepci32
