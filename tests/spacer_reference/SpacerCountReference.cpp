// The rule, step by step, in the order it is told, with nothing taken from
// the station's count: no block bitmaps, no vector steps, no liveness kept
// between columns, no part of a sweep's run skipped because it was looked at
// before. Every position is the number the rule gives. It is slow on
// purpose: each scanned pixel is read, each sweep's column and run is read
// whole every time.
#include "SpacerCountReference.h"

namespace spacer_reference {
namespace {

constexpr long kWidth = 640;
constexpr long kHeight = 480;
constexpr long kPixels = kWidth * kHeight;  // pixel index p = 640 y + x

// The threshold for a block's largest blue value, as ranges of it.
int Threshold(int maximum) {
  struct Range {
    int lowest, highest, threshold;
  };
  static const Range kTable[] = {
      {0, 104, 255},   {105, 109, 97},  {110, 119, 100}, {120, 125, 104}, {126, 130, 117}, {131, 134, 120},
      {135, 139, 122}, {140, 143, 124}, {144, 150, 130}, {151, 153, 136}, {154, 157, 140}, {158, 161, 142},
      {162, 169, 146}, {170, 173, 154}, {174, 179, 160}, {180, 255, 164},
  };
  for (const Range& range : kTable)
    if (maximum >= range.lowest && maximum <= range.highest) return range.threshold;
  return -1;  // not reached: the ranges cover 0..255
}

}  // namespace

int32_t CountSpacersReference(uint8_t* frame) {
  uint8_t* const pixel = frame;
  const auto blue = [pixel](long p) -> uint8_t& { return pixel[3 * p]; };
  const auto green = [pixel](long p) -> uint8_t& { return pixel[3 * p + 1]; };
  const auto red = [pixel](long p) -> uint8_t& { return pixel[3 * p + 2]; };
  const auto isWhite = [&](long p) { return blue(p) == 255; };
  const auto isBlack = [&](long p) { return blue(p) == 0; };
  // A sweep's column or run is taken only when all of its pixels lie in the
  // pixel data; the first one that does not ends the sweep unread.
  const auto inData = [](long lowest, long highest) { return lowest >= 0 && highest < kPixels; };

  // Marking: blocks of 9 x 9 at x 20 + 9 j, y 80 + 9 k.
  for (int k = 0; k < 35; ++k) {
    for (int j = 0; j < 34; ++j) {
      const long x0 = 20 + 9 * j, y0 = 80 + 9 * k;
      int maximum = 0, minimum = 255;
      for (long y = y0; y < y0 + 9; ++y) {
        for (long x = x0; x < x0 + 9; ++x) {
          const int value = blue(kWidth * y + x);
          if (value > maximum) maximum = value;
          if (value < minimum) minimum = value;
        }
      }
      if (maximum - minimum < 14) continue;
      const int threshold = Threshold(maximum);
      for (long y = y0; y < y0 + 9; ++y) {
        for (long x = x0; x < x0 + 9; ++x) {
          const long p = kWidth * y + x;
          if (blue(p) <= threshold) blue(p) = green(p) = red(p) = 255;
        }
      }
    }
  }

  // Counting: rows 80..390, each left to right over x 20..320.
  int32_t count = 0;
  for (long y = 80; y <= 390; ++y) {
    for (long x = 20; x <= 320; ++x) {
      const long s = kWidth * y + x;
      if (!isWhite(s)) continue;
      ++count;

      // The square x - 2..x + 2 by y..y + 4: whites lose blue.
      for (long dy = 0; dy <= 4; ++dy)
        for (long dx = -2; dx <= 2; ++dx)
          if (isWhite(s + kWidth * dy + dx)) blue(s + kWidth * dy + dx) = 0;

      // Left sweep over 5-pixel columns from s - 2 while a column holds black
      // or white; whites lose blue and green.
      long c = s - 2;
      while (inData(c, c + 4 * kWidth)) {
        bool live = false;
        for (long r = 0; r < 5; ++r) {
          const long p = c + kWidth * r;
          if (isWhite(p)) {
            blue(p) = green(p) = 0;
            live = true;
          } else if (isBlack(p)) {
            live = true;
          }
        }
        if (!live) break;
        --c;
      }
      const long L = c;

      // Upward sweep over the runs L + 1 + 640 m .. s + 2 + 640 m from m = 5,
      // while a run holds white; whites lose blue and red.
      long m = 5;
      while (inData(L + 1 + kWidth * m, s + 2 + kWidth * m)) {
        bool white = false;
        for (long p = L + 1 + kWidth * m; p <= s + 2 + kWidth * m; ++p) {
          if (isWhite(p)) {
            blue(p) = red(p) = 0;
            white = true;
          }
        }
        if (!white) break;
        ++m;
      }
      const long M = m;

      // Right sweep over columns c .. c + 640 M from s + 3, while a column
      // holds white; whites lose blue and green.
      for (c = s + 3; inData(c, c + kWidth * M); ++c) {
        bool white = false;
        for (long r = M; r >= 0; --r) {
          const long p = c + kWidth * r;
          if (isWhite(p)) {
            blue(p) = green(p) = 0;
            white = true;
          }
        }
        if (!white) break;
      }
    }
  }
  return count;
}

}  // namespace spacer_reference
