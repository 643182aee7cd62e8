#include "Measure.h"

#include "FramePicture.h"
#include "SpacerCount.h"
#include "vcl/SysUtils.h"

namespace measure {

static_assert(kFrameBytes == ::kFrameBytes, "the spacer count is laid out for this frame");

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
