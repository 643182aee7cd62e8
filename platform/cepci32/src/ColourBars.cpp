/*
 * Draws the colour-bar test picture, resizing the output to the requested size.
 */
#include "ColourBars.h"

namespace cepci32 {

void renderColourBars(int width, int height, Picture& out) {
  // Blue, green, red of each bar.
  static const uint8_t kBars[8][3] = {
      {191, 191, 191}, {16, 191, 191}, {191, 191, 16}, {16, 191, 16},
      {191, 16, 191},  {16, 16, 191},  {191, 16, 16},  {16, 16, 16},
  };
  out.width = width;
  out.height = height;
  out.bgr.resize(size_t(width) * height * 3);
  // For 480 rows, rows 0 to 319 are bars and the rest ramp.
  const int barRows = height * 2 / 3;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &out.bgr[size_t(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      uint8_t* p = row + x * 3;
      if (y < barRows) {
        // At width 640 each bar is 80 pixels: x = 79 gives bar 0, x = 639 gives bar 7.
        const uint8_t* bar = kBars[x * 8 / width];
        p[0] = bar[0];
        p[1] = bar[1];
        p[2] = bar[2];
      } else {
        // Runs from 16 at the left to 235 at the right; a width of 1 would otherwise divide by
        // zero.
        p[0] = p[1] = p[2] = static_cast<uint8_t>(16 + x * (235 - 16) / (width > 1 ? width - 1 : 1));
      }
    }
  }
}

}  // namespace cepci32
