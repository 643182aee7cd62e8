// Turns a fuzzer's input into a whole 640 x 480, 24-bit frame (bottom row
// first, blue-green-red), so a few bytes can describe the frames that matter
// to the measurements: uniform frames, long runs of black or white that
// carry a sweep across rows, and dark spots on a grey panel.
//
// The first byte chooses how the rest fills the frame:
//   0  tiled: the bytes repeat over the frame (one byte: a uniform frame)
//   1  runs: records of 5 bytes (run length in pixels, little-endian 16
//      bits, then blue, green, red), repeated until the frame is full
//   2  spots: a grey level for the panel, then records of 7 bytes (x and y,
//      little-endian 16 bits each, taken modulo the frame; width; height;
//      grey level), each painted as a rectangle clipped to the frame
#ifndef TESTS_FUZZ_FRAMEFROMBYTES_H
#define TESTS_FUZZ_FRAMEFROMBYTES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FramePixels.h"

namespace fuzz_frame {

inline unsigned Word(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

inline void Fill(const uint8_t* data, std::size_t size, uint8_t* frame) {
  std::memset(frame, 0, kFrameBytes);
  if (size < 2) return;
  const uint8_t mode = data[0] % 3;
  const uint8_t* rest = data + 1;
  const std::size_t n = size - 1;
  if (mode == 0) {
    // Doubling copies: a byte-by-byte loop would cost more than the count.
    std::size_t filled = std::min(n, kFrameBytes);
    std::memcpy(frame, rest, filled);
    while (filled < kFrameBytes) {
      const std::size_t more = std::min(filled, kFrameBytes - filled);
      std::memcpy(frame + filled, frame, more);
      filled += more;
    }
  } else if (mode == 1) {
    if (n < 5) return;
    const std::size_t records = n / 5;
    std::size_t pixel = 0;
    for (std::size_t r = 0; pixel < std::size_t(kFramePixelCount); r = (r + 1) % records) {
      const uint8_t* rec = rest + r * 5;
      const std::size_t run = std::max(1u, Word(rec));
      for (std::size_t k = 0; k < run && pixel < std::size_t(kFramePixelCount); ++k, ++pixel) {
        std::memcpy(frame + pixel * 3, rec + 2, 3);
      }
    }
  } else {
    std::memset(frame, rest[0], kFrameBytes);
    for (std::size_t at = 1; at + 7 <= n; at += 7) {
      const uint8_t* rec = rest + at;
      const int x0 = int(Word(rec) % kFrameWidth);
      const int y0 = int(Word(rec + 2) % kFrameHeight);
      const int x1 = std::min(kFrameWidth, x0 + rec[4]);
      const int y1 = std::min(kFrameHeight, y0 + rec[5]);
      for (int y = y0; y < y1; ++y) std::memset(frame + (std::size_t(y) * kFrameWidth + x0) * 3, rec[6], std::size_t(x1 - x0) * 3);
    }
  }
}

}  // namespace fuzz_frame

#endif
