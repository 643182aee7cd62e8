// The bytes of a 24-bit Windows bitmap file holding one frame, laid out as the
// station saves its pictures, so a marked frame opens like a saved one and can
// be measured again.
#ifndef FREEZE_MEASURE_BMPWRITER_H
#define FREEZE_MEASURE_BMPWRITER_H

#include <cstdint>
#include <vector>

#include "FrameFile.h"

namespace measure {

// Header, then the frame's rows as they are (bottom row first; 1920 bytes a
// row need no padding). `frame` holds kFrameBytes bytes.
std::vector<uint8_t> bmpFileBytes(const Frame& frame);

}  // namespace measure

#endif
