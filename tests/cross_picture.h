// An in-memory 640 x 480 frame laid out like the capture control's frame
// buffer (24 bits, blue-green-red, bottom row first), with the pixel access
// the cross search uses. It records every write and repaint in order so
// tests can check what the picture on screen would have shown and when.
#ifndef TESTS_CROSS_PICTURE_H
#define TESTS_CROSS_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FramePixels.h"
#include "TCeyesColor.h"

class CrossPicture {
 public:

  struct Call {
    enum Kind { Write, Draw } kind;
    int x = 0;
    int y = 0;
    TCeyesColor color{};
    friend bool operator==(const Call& a, const Call& b) {
      return a.kind == b.kind && a.x == b.x && a.y == b.y && a.color == b.color;
    }
  };

  CrossPicture() : bgr_(kFrameBytes, 0) {}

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

  TCeyesColor At(int x, int y) const { return Pixels().ReadPixel(x, y); }

  const std::vector<Call>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  long long reads() const { return reads_; }
  uint8_t* bits() { return bgr_.data(); }

 private:
  FramePixels Pixels() const { return FramePixels(const_cast<uint8_t*>(bgr_.data()), bgr_.size()); }
  void Store(int x, int y, TCeyesColor color) { Pixels().WritePixel(x, y, color); }

  std::vector<uint8_t> bgr_;
  std::vector<Call> calls_;
  long long reads_ = 0;
};

#endif
