// The two picture decoders behind decodePicture.
#ifndef CEPCI32_SRC_PICTUREDECODERS_H
#define CEPCI32_SRC_PICTUREDECODERS_H

#include "cepci32/PictureFile.h"

namespace cepci32 {

bool decodeBmp(const uint8_t* data, size_t size, Picture& out, std::string& why, RowOrder order);
bool decodePng(const uint8_t* data, size_t size, Picture& out, std::string& why);

// True when width x height is a size worth decoding.
bool acceptablePictureSize(int64_t width, int64_t height, std::string& why);

}  // namespace cepci32

#endif
