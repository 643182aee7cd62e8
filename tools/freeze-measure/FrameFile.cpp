#include "FrameFile.h"

#include <cstring>

namespace measure {

bool FrameReader::read(const std::string& path, std::string& why) {
  if (!cepci32::loadPictureFile(path, fileBytes_, picture_, why)) return false;
  if (picture_.width != kFrameWidth || picture_.height != kFrameHeight) {
    why = "picture is " + std::to_string(picture_.width) + " x " + std::to_string(picture_.height) +
          ", not 640 x 480";
    return false;
  }
  // The decoder hands rows out top row first; the frame buffer holds them
  // bottom row first, which is also the order of the rows in a saved BMP.
  for (int row = 0; row < kFrameHeight; ++row) {
    std::memcpy(&frame_[size_t(kFrameHeight - 1 - row) * kFrameRowBytes],
                &picture_.bgr[size_t(row) * kFrameRowBytes], kFrameRowBytes);
  }
  return true;
}

}  // namespace measure
