// Loading a saved picture as the frame buffer the station measured: 640 x 480,
// 3 bytes a pixel in the order blue, green, red, bottom row first.
#ifndef FREEZE_MEASURE_FRAMEFILE_H
#define FREEZE_MEASURE_FRAMEFILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "FramePixels.h"

namespace measure {

using Frame = std::vector<uint8_t>;  // kFrameBytes, bottom row first

// Reads `path` (never writing it) and fills `frame`. On failure returns false
// and says why in `why`, without the file name.
bool loadFrame(const std::string& path, Frame& frame, std::string& why);

}  // namespace measure

#endif
