// libFuzzer entry for the picture decoder: any bytes must be refused or
// decoded into a picture whose pixels match its size.
#include <cstdlib>

#include "cepci32/PictureFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cepci32::Picture picture;
  std::string why;
  if (cepci32::decodePicture(data, size, picture, why) &&
      picture.bgr.size() != size_t(picture.width) * size_t(picture.height) * 3)
    std::abort();
  return 0;
}
