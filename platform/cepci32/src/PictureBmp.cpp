// 24-bit uncompressed Windows bitmap files, bottom-up or top-down.
#include <cstring>

#include "PictureDecoders.h"

namespace cepci32 {
namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;  // the smallest header that has every field we read
constexpr uint32_t kLargestInfoHeaderBytes = 124;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Copying the bits keeps the two's complement value: bytes FE FF FF FF give -2.
int32_t s32(const uint8_t* p) {
  const uint32_t v = u32(p);
  int32_t s;
  std::memcpy(&s, &v, sizeof s);
  return s;
}

}  // namespace

bool decodeBmp(const uint8_t* data, size_t size, Picture& out, std::string& why, RowOrder order) {
  // These 54 bytes cover every fixed-offset read below, the last of which ends at byte 33.
  if (size < kFileHeaderBytes + kInfoHeaderBytes) {
    why = "BMP shorter than its headers";
    return false;
  }
  const uint32_t pixelOffset = u32(data + 10);
  const uint32_t headerBytes = u32(data + 14);
  if (headerBytes < kInfoHeaderBytes || headerBytes > kLargestInfoHeaderBytes) {
    why = "unsupported BMP header of " + std::to_string(headerBytes) + " bytes";
    return false;
  }
  if (kFileHeaderBytes + headerBytes > size) {
    why = "BMP header runs past the end of the data";
    return false;
  }
  // Held in 64 bits so that negating the lowest 32-bit height, -2147483648, does not overflow.
  const int64_t width = s32(data + 18);
  const int64_t signedHeight = s32(data + 22);
  const uint16_t planes = u16(data + 26);
  const uint16_t bitCount = u16(data + 28);
  const uint32_t compression = u32(data + 30);
  if (planes != 1) {
    why = "BMP with " + std::to_string(planes) + " planes";
    return false;
  }
  if (bitCount != 24) {
    why = "BMP of " + std::to_string(bitCount) + " bits a pixel (only 24 is read)";
    return false;
  }
  if (compression != 0) {
    why = "compressed BMP (only uncompressed is read)";
    return false;
  }
  const bool topDown = signedHeight < 0;
  const int64_t height = topDown ? -signedHeight : signedHeight;
  // Must come before the size arithmetic: height - 1 is converted to unsigned and would wrap for
  // an empty picture.
  if (!acceptablePictureSize(width, height, why)) return false;
  if (pixelOffset < kFileHeaderBytes + headerBytes) {
    why = "BMP pixels start inside its header";
    return false;
  }
  // Rows are padded to 4 bytes; the last row's padding may be missing.
  const uint64_t rowBytes = uint64_t(width) * 3;
  // Rounds up to a multiple of 4: a width of 5 gives 15 row bytes and a stride of 16.
  const uint64_t stride = (rowBytes + 3) & ~uint64_t(3);
  // With pixels at 54, width 5 and height 2 this is 54 + 16 + 15 = 85 bytes.
  const uint64_t needed = uint64_t(pixelOffset) + stride * uint64_t(height - 1) + rowBytes;
  if (needed > size) {
    why = "BMP pixel data runs past the end of the data";
    return false;
  }
  // The picture is first touched here, after the last check, so a refused file leaves it as the
  // caller passed it.
  out.width = int(width);
  out.height = int(height);
  out.bgr.resize(size_t(rowBytes) * size_t(height));
  // Row y of the output is the file's row y when both run in one direction.
  const bool sameOrder = topDown == (order == RowOrder::TopFirst);
  for (int64_t y = 0; y < height; ++y) {
    // In opposite directions a picture of 3 rows fills output row 0 from file row 2. The output
    // rows are packed without padding, hence the different steps in the copy.
    const int64_t fileRow = sameOrder ? y : height - 1 - y;
    std::memcpy(&out.bgr[size_t(y) * size_t(rowBytes)], data + pixelOffset + size_t(fileRow) * stride,
                size_t(rowBytes));
  }
  return true;
}

}  // namespace cepci32
