// Frames for the spacer count tests: a 640 x 480 frame of blue, green, red
// bytes, bottom row first, allocated at exactly its size so that the address
// sanitizer catches any access past either end of the pixel data.
#ifndef TESTS_SPACER_FRAMES_H
#define TESTS_SPACER_FRAMES_H

#include "SpacerCount.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

struct Bgr {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  friend bool operator==(Bgr a, Bgr b) {
    return a.blue == b.blue && a.green == b.green && a.red == b.red;
  }
  friend bool operator!=(Bgr a, Bgr b) { return !(a == b); }
};

inline Bgr Grey(uint8_t value) { return {value, value, value}; }

// What the count leaves behind on a pixel that was white (all bytes 255).
constexpr Bgr kWhitePixel{255, 255, 255};
constexpr Bgr kSquareCleared{0, 255, 255};  // yellow
constexpr Bgr kSideCleared{0, 0, 255};      // red: left or right sweep
constexpr Bgr kUpCleared{0, 255, 0};        // green: upward sweep

class SpacerFrame {
 public:
  explicit SpacerFrame(uint8_t grey) : bytes_(kFrameBytes, grey) {}

  uint8_t* data() { return bytes_.data(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // (x, y): column from the left, stored row from the first row in memory.
  static std::ptrdiff_t Index(int x, int y) { return std::ptrdiff_t(y) * kFrameWidth + x; }

  Bgr AtIndex(std::ptrdiff_t p) const {
    const uint8_t* pixel = &bytes_.at(std::size_t(p) * kFrameBytesPerPixel);
    return {pixel[0], pixel[1], pixel[2]};
  }
  Bgr At(int x, int y) const { return AtIndex(Index(x, y)); }

  void SetIndex(std::ptrdiff_t p, Bgr colour) {
    uint8_t* pixel = &bytes_.at(std::size_t(p) * kFrameBytesPerPixel);
    pixel[0] = colour.blue;
    pixel[1] = colour.green;
    pixel[2] = colour.red;
  }
  void Set(int x, int y, Bgr colour) { SetIndex(Index(x, y), colour); }

  // Pixel indexes first..last inclusive, crossing rows as the index does.
  void FillIndexes(std::ptrdiff_t first, std::ptrdiff_t last, Bgr colour) {
    for (std::ptrdiff_t p = first; p <= last; ++p) SetIndex(p, colour);
  }
  // Columns x..x+width-1 of stored rows y..y+height-1.
  void Fill(int x, int y, int width, int height, Bgr colour) {
    for (int row = y; row < y + height; ++row)
      for (int column = x; column < x + width; ++column) Set(column, row, colour);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// A wholly white 9 x 9 square with lower left corner (x, y), met first by the
// scan at that corner, on a background that is neither black nor white: the
// square clears columns x..x+2 of rows y..y+4, the left sweep stops at once,
// the upward sweep clears columns x..x+2 of rows y+5..y+8 (M = 9), and the
// right sweep clears columns x+3..x+8 of all nine rows.
inline void ExpectWipedSquare9(SpacerFrame& expected, int x, int y) {
  expected.Fill(x, y, 3, 5, kSquareCleared);
  expected.Fill(x, y + 5, 3, 4, kUpCleared);
  expected.Fill(x + 3, y, 6, 9, kSideCleared);
}

// Equal frames, or the number of differing pixels and the first few of them.
inline ::testing::AssertionResult SameFrame(const SpacerFrame& actual,
                                            const SpacerFrame& expected) {
  std::ostringstream differences;
  int differing = 0;
  for (std::ptrdiff_t p = 0; p < kFramePixelCount; ++p) {
    const Bgr got = actual.AtIndex(p);
    const Bgr want = expected.AtIndex(p);
    if (got == want) continue;
    if (++differing <= 8) {
      differences << "\n  (x " << p % kFrameWidth << ", y " << p / kFrameWidth
                  << "): got " << int(got.blue) << "," << int(got.green) << "," << int(got.red)
                  << " want " << int(want.blue) << "," << int(want.green) << ","
                  << int(want.red);
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ (blue,green,red):"
                                       << differences.str();
}

#endif
