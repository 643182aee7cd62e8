#include "Measure.h"

#include "SpacerCount.h"
#include "vcl/SysUtils.h"

namespace measure {
namespace {

static_assert(kFrameBytes == ::kFrameBytes, "the spacer count is laid out for this frame");

// Pixel access to a loaded frame with the capture control's semantics, so the
// cross search reads and marks it exactly as it does the frozen frame buffer.
class FramePicture {
 public:
  explicit FramePicture(Frame& frame) : frame_(frame) {}

  // Outside the frame reads as colour 0, as on the station.
  TCeyesColor ReadPixel(int X, int Y) const {
    TCeyesColor color;
    const uint8_t* p = PixelAt(X, Y);
    if (!p) return color;
    color.Blue = p[0];
    color.Green = p[1];
    color.Red = p[2];
    return color;
  }

  // Writes outside the frame are dropped, as on the station.
  void WritePixel(int X, int Y, TCeyesColor Color) {
    uint8_t* p = const_cast<uint8_t*>(PixelAt(X, Y));
    if (!p) return;
    p[0] = Color.Blue;
    p[1] = Color.Green;
    p[2] = Color.Red;
  }

  // Nothing is on screen; the marks are in the frame itself.
  void DrawImage() {}

 private:
  // X from the left, Y from the top; the rows are stored bottom row first.
  const uint8_t* PixelAt(int X, int Y) const {
    if (X < 0 || X >= kFrameWidth || Y < 0 || Y >= kFrameHeight) return nullptr;
    return &frame_[(size_t(kFrameHeight - 1 - Y) * kFrameWidth + size_t(X)) * 3];
  }

  Frame& frame_;
};

}  // namespace

Measurement measureFrame(Command command, Frame& frame) {
  Measurement m;
  if (command == Command::Spacers || command == Command::All) {
    m.countedSpacers = true;
    m.count = CountSpacers(frame.data());
    m.countText = IntToStr(m.count);
  }
  if (command == Command::Cross || command == Command::All) {
    m.locatedCross = true;
    FramePicture picture(frame);
    m.cross = LocateCross(picture);
  }
  return m;
}

}  // namespace measure
