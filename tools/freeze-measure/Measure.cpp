#include "Measure.h"

#include "SpacerCount.h"
#include "vcl/SysUtils.h"

namespace measure {
namespace {

// The capture control's pixel rules over a loaded frame, so the cross search
// reads and marks it exactly as it does the frozen frame buffer. Nothing is
// on screen; the marks are in the frame itself.
struct FramePicture : FramePixels {
  explicit FramePicture(Frame& frame) : FramePixels(frame.data(), frame.size()) {}
  void DrawImage() {}
};

}  // namespace

const char* commandWord(Command command) {
  switch (command) {
    case Command::Spacers: return "spacers";
    case Command::Cross: return "cross";
    case Command::All: return "all";
  }
  return "";
}

void countSpacersOf(Command command, Frame& frame, Measurement& m) {
  if (command != Command::Spacers && command != Command::All) return;
  m.countedSpacers = true;
  m.count = CountSpacers(frame.data());
  m.countText = IntToStr(m.count);
}

void locateCrossOf(Command command, Frame& frame, Measurement& m) {
  if (command != Command::Cross && command != Command::All) return;
  m.locatedCross = true;
  FramePicture picture(frame);
  m.cross = LocateCross(picture);
}

Measurement measureFrame(Command command, Frame& frame) {
  Measurement m;
  countSpacersOf(command, frame, m);
  locateCrossOf(command, frame, m);
  return m;
}

}  // namespace measure
