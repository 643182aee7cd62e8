#include "FrameFile.h"

#include <cstring>

#include "cepci32/PictureFile.h"

namespace measure {

bool loadFrame(const std::string& path, Frame& frame, std::string& why) {
  cepci32::Picture picture;
  if (!cepci32::loadPictureFile(path, picture, why)) return false;
  if (picture.width != kFrameWidth || picture.height != kFrameHeight) {
    why = "picture is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
          ", not 640 x 480";
    return false;
  }
  // The decoder hands rows out top row first; the frame buffer holds them
  // bottom row first, which is also the order of the rows in a saved BMP.
  frame.assign(kFrameBytes, 0);
  for (int row = 0; row < kFrameHeight; ++row) {
    std::memcpy(&frame[size_t(kFrameHeight - 1 - row) * kFrameRowBytes],
                &picture.bgr[size_t(row) * kFrameRowBytes], kFrameRowBytes);
  }
  return true;
}

}  // namespace measure
