#include "BmpWriter.h"

namespace measure {
namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(v >> shift));
}

}  // namespace

std::vector<uint8_t> bmpFileBytes(const Frame& frame) {
  std::vector<uint8_t> out;
  out.reserve(kBmpHeaderBytes + kFrameBytes);
  // File header.
  out.push_back('B');
  out.push_back('M');
  put32(out, uint32_t(kBmpHeaderBytes + kFrameBytes));
  put16(out, 0);
  put16(out, 0);
  put32(out, uint32_t(kBmpHeaderBytes));
  // Info header: positive height, so the rows are stored bottom row first.
  put32(out, 40);
  put32(out, uint32_t(kFrameWidth));
  put32(out, uint32_t(kFrameHeight));
  put16(out, 1);   // planes
  put16(out, 24);  // bits a pixel
  put32(out, 0);   // uncompressed
  put32(out, uint32_t(kFrameBytes));
  put32(out, 0);  // horizontal resolution: not given
  put32(out, 0);  // vertical resolution: not given
  put32(out, 0);  // colours used: none, there is no colour table
  put32(out, 0);  // important colours
  out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

}  // namespace measure
