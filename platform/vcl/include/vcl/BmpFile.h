// The Windows bitmap file at 24 bits a pixel: a 14-byte file header, a
// 40-byte info header, then the pixel rows, bottom row first, blue, green,
// red, each row filled up with zero bytes to a multiple of 4 bytes.
#ifndef VCL_BMPFILE_H
#define VCL_BMPFILE_H

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kBmpHeaderSize = 54;

// Bytes of one stored pixel row.
size_t BmpRowSize24(uint32_t width);

// A file of width x height with its headers filled in and its rows zero,
// ready for the rows to be written at offset kBmpHeaderSize.
std::vector<uint8_t> NewBmpFile24(uint32_t width, uint32_t height);

#endif
