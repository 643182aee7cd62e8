// PNG files written with libpng: 8-bit RGB pictures, lossless, for the
// picture history (the saved frame, its rows bottom first in blue, green,
// red, as a Windows bitmap holds them) and freeze-measure's report
// thumbnails (top row first, red, green, blue).
#ifndef RECORD_PNGFILE_H
#define RECORD_PNGFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PngPixels {
  const uint8_t* pixels = nullptr;  // the first row stored
  int width = 0, height = 0;
  size_t stride = 0;      // bytes from one stored row to the next
  bool bottomUp = false;  // the first row stored is the picture's bottom row
  bool bgr = false;       // blue, green, red in each pixel instead of red, green, blue
};

// The bytes of a PNG file holding exactly these pixels (zlib's `level`,
// 0 to 9; `rowFilters`: libpng's choice of filter for each row, else none).
// Empty when libpng fails (out of memory).
std::string EncodePng(const PngPixels& picture, int level, bool rowFilters = true);

// The pixels of a bitmap file as the station writes it (24 bits, its rows
// bottom first after its 54-byte header, padded to four bytes); no pixels
// when `bmp` is not such a file.
PngPixels BmpFilePixels(const std::vector<uint8_t>& bmp);

#endif
