// The cross search on arbitrary frames, through a picture with the capture
// control's pixel access (bounds from 640 x 480, rows stored bottom-up,
// colour 0 outside): whatever the frame, the search ends, stays in bounds
// (the frame is an exactly sized heap block under AddressSanitizer), and
// reports an angle and message the window can show.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CrossLocate.h"
#include "FrameFromBytes.h"
#include "cross_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One picture for the whole run (Fill overwrites every pixel).
  static CrossPicture picture;
  picture.ClearCalls();
  fuzz_frame::Fill(data, size, picture.bits());
  const CrossResult r = LocateCross(picture);
  if (!(r.theta >= 0 && r.theta < 180) || std::isnan(r.theta)) std::abort();
  if (r.upright ? (r.message != "θ=0" || !r.thetaText.empty()) : r.message != "ok") std::abort();
  if (r.xText.empty() || r.yText.empty()) std::abort();
  return 0;
}
