/*
 * Builds an uncompressed 24-bit BMP file in memory, its header filled in and its pixels zero,
 * storing numbers low byte first whatever the host's byte order.
 */
#include "vcl/BmpFile.h"

namespace {

void PutLE16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutLE32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// Rows are padded to a multiple of 4 bytes: width 5 needs 15, and 15 + 3 = 18 with the low two
// bits cleared gives 16.
size_t BmpRowSize24(uint32_t width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t(3); }

std::vector<uint8_t> NewBmpFile24(uint32_t width, uint32_t height) {
  const size_t imageSize = BmpRowSize24(width) * height;
  std::vector<uint8_t> out(kBmpHeaderSize + imageSize, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLE32(out, 2, static_cast<uint32_t>(out.size()));
  PutLE32(out, 10, kBmpHeaderSize);
  PutLE32(out, 14, 40);  // info header size
  PutLE32(out, 18, width);
  PutLE32(out, 22, height);  // positive: bottom row first
  PutLE16(out, 26, 1);       // planes
  PutLE16(out, 28, 24);      // bits a pixel
  // Compression 0 (none); resolutions, colours used and important colours 0.
  PutLE32(out, 34, static_cast<uint32_t>(imageSize));
  return out;
}
