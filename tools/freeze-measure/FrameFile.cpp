#include "FrameFile.h"

namespace measure {

bool FrameReader::read(const std::string& path, std::string& why) {
  if (!cepci32::loadPictureFile(path, fileBytes_, picture_, why, cepci32::RowOrder::BottomFirst)) return false;
  if (picture_.width != kFrameWidth || picture_.height != kFrameHeight) {
    why = "picture is " + std::to_string(picture_.width) + " x " + std::to_string(picture_.height) +
          ", not 640 x 480";
    return false;
  }
  return true;
}

}  // namespace measure
