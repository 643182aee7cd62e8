// An in-memory 640 x 480 frame laid out like the capture control's frame
// buffer (24 bits, blue-green-red, bottom row first), with the pixel access
// the cross search uses. It records every write and repaint in order so
// tests can check what the picture on screen would have shown and when.
#ifndef TESTS_CROSS_PICTURE_H
#define TESTS_CROSS_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "TCeyesColor.h"

class CrossPicture {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  struct Call {
    enum Kind { Write, Draw } kind;
    int x = 0;
    int y = 0;
    TCeyesColor color{};
    friend bool operator==(const Call& a, const Call& b) {
      return a.kind == b.kind && a.x == b.x && a.y == b.y && a.color == b.color;
    }
  };

  CrossPicture() : bgr_(static_cast<size_t>(kWidth) * kHeight * 3, 0) {}

  // Bounds come from the frame size, as the capture control takes them from
  // the card's capture size: outside reads as colour 0, writes are dropped.
  TCeyesColor ReadPixel(int x, int y) {
    ++reads_;
    return At(x, y);
  }

  void WritePixel(int x, int y, TCeyesColor color) {
    calls_.push_back(Call{Call::Write, x, y, color});
    Store(x, y, color);
  }

  void DrawImage() { calls_.push_back(Call{Call::Draw}); }

  // Scene set-up: paints without being recorded.
  void Fill(int left, int top, int right, int bottom, TCeyesColor color) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) Store(x, y, color);
  }
  void Set(int x, int y, TCeyesColor color) { Store(x, y, color); }

  TCeyesColor At(int x, int y) const {
    TCeyesColor color;
    if (!Inside(x, y)) return color;
    const uint8_t* p = &bgr_[Offset(x, y)];
    color.Blue = p[0];
    color.Green = p[1];
    color.Red = p[2];
    return color;
  }

  const std::vector<Call>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  long long reads() const { return reads_; }
  uint8_t* bits() { return bgr_.data(); }

 private:
  static bool Inside(int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }
  static size_t Offset(int x, int y) {
    return (static_cast<size_t>(kHeight - 1 - y) * kWidth + static_cast<size_t>(x)) * 3;
  }
  void Store(int x, int y, TCeyesColor color) {
    if (!Inside(x, y)) return;
    uint8_t* p = &bgr_[Offset(x, y)];
    p[0] = color.Blue;
    p[1] = color.Green;
    p[2] = color.Red;
  }

  std::vector<uint8_t> bgr_;
  std::vector<Call> calls_;
  long long reads_ = 0;
};

#endif
