// The frame buffer's layout, in one place for the capture control, the
// measurements, freeze-measure and the tests: packed rows stored bottom row
// first, blue, green, red from a pixel's first byte, and the one size the
// inspection window captures at.
#ifndef CAPTURE_FRAMEPIXELS_H
#define CAPTURE_FRAMEPIXELS_H

#include <cstddef>
#include <cstdint>

#include "TCeyesColor.h"

// The frame the window captures and measures: 640 x 480, 24 bits.
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr int kFrameBytesPerPixel = 3;  // blue, green, red
constexpr int kFrameRowBytes = kFrameWidth * kFrameBytesPerPixel;
constexpr int kFramePixelCount = kFrameWidth * kFrameHeight;
constexpr std::size_t kFrameBytes = std::size_t(kFramePixelCount) * kFrameBytesPerPixel;

// Pixel access to a frame buffer of any size with the capture control's
// rules: (X, Y) counts X from the left and Y from the top of the picture,
// while the rows are stored bottom row first; outside the frame (or past the
// end of the bytes held) reads as colour 0 and writes are dropped. Of a
// pixel's bytes at most the first three are colour (blue, green, red); a
// fourth byte of a 32-bit pixel is left as it is.
class FramePixels {
 public:
  FramePixels(uint8_t* bits, std::size_t size, int width = kFrameWidth, int height = kFrameHeight,
              int bytesPerPixel = kFrameBytesPerPixel)
      : bits_(bits), size_(size), width_(width), height_(height), bytesPerPixel_(bytesPerPixel) {}

  // The pixel's first byte, or nullptr outside the frame.
  uint8_t* PixelAt(int X, int Y) const {
    if (X < 0 || X >= width_ || Y < 0 || Y >= height_ || bits_ == nullptr || bytesPerPixel_ <= 0) return nullptr;
    const unsigned long long offset =
        (static_cast<unsigned long long>(height_ - 1 - Y) * unsigned(width_) + unsigned(X)) * unsigned(bytesPerPixel_);
    if (offset + unsigned(bytesPerPixel_) > size_) return nullptr;
    return bits_ + offset;
  }

  // The first byte of the run of pixels FirstX .. LastX of row Y when all of
  // it is inside the frame and its pixels are 3 bytes each, side by side;
  // otherwise nullptr. A search over a row can then read the run at once.
  const uint8_t* RunAt(int FirstX, int LastX, int Y) const {
    if (bytesPerPixel_ != 3 || FirstX > LastX || PixelAt(LastX, Y) == nullptr) return nullptr;
    return PixelAt(FirstX, Y);
  }

  TCeyesColor ReadPixel(int X, int Y) const {
    TCeyesColor color;
    const uint8_t* p = PixelAt(X, Y);
    if (!p) return color;
    if (bytesPerPixel_ > 0) color.Blue = p[0];
    if (bytesPerPixel_ > 1) color.Green = p[1];
    if (bytesPerPixel_ > 2) color.Red = p[2];
    return color;
  }

  void WritePixel(int X, int Y, TCeyesColor Color) const {
    uint8_t* p = PixelAt(X, Y);
    if (!p) return;
    if (bytesPerPixel_ > 0) p[0] = Color.Blue;
    if (bytesPerPixel_ > 1) p[1] = Color.Green;
    if (bytesPerPixel_ > 2) p[2] = Color.Red;
  }

 private:
  uint8_t* bits_;
  std::size_t size_;
  int width_;
  int height_;
  int bytesPerPixel_;
};

#endif
