// The card's settings on a V4L2 capture device (a v4l2src element): the
// video standard as the device's norm, the input (composite 0, S-Video 1) as
// the V4L2 input index, and brightness, contrast, hue and saturation as the
// device's own controls.
#ifndef CEPCI32_SRC_DEVICECONTROLS_H
#define CEPCI32_SRC_DEVICECONTROLS_H

#include <gst/gst.h>

#include <cstdint>

#include "VideoSettings.h"

namespace cepci32 {

// The v4l2src `norm` value for the card's VideoStandard.
const char* deviceNorm(int32_t videoStandard);

// Selects V4L2 input `index` with VIDIOC_S_INPUT on the element's open file
// (the element must be at least READY and not yet streaming). False when the
// device has no such input; the device then keeps the input it has.
bool selectDeviceInput(GstElement* camera, int32_t index);

// A card colour value 0..100 on a control's range, linearly: 0 is the
// control's minimum, 100 its maximum, 50 the middle (rounded).
int mapColourToControl(int32_t cardValue, int controlMin, int controlMax);

// Sets the device's brightness, contrast, hue and saturation through the
// element's colour-balance channels; controls the device lacks are skipped.
void applyDeviceColour(GstElement* camera, const VideoSettings& settings);

}  // namespace cepci32

#endif
