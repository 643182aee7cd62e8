// Small pictures of marked frames for the HTML report.
#ifndef FREEZE_MEASURE_THUMBNAIL_H
#define FREEZE_MEASURE_THUMBNAIL_H

#include <cstdint>
#include <string>
#include <vector>

#include "FrameFile.h"

namespace measure {

// A quarter of the frame on each side: 160 x 120, which a page of hundreds
// of rows still loads quickly.
constexpr int kThumbnailScale = 4;
constexpr int kThumbnailWidth = kFrameWidth / kThumbnailScale;
constexpr int kThumbnailHeight = kFrameHeight / kThumbnailScale;

// Pixels top row first, red, green, blue (the order PNG stores).
struct Thumbnail {
  std::vector<uint8_t> rgb;  // empty: none made
};

// Each pixel is its 4 x 4 block's mean, unless a pixel of the block stands
// far out from it: then that pixel, so single marker pixels and small
// spacers stay visible at a quarter of the size while the sensor noise is
// smoothed away (which also keeps the PNG small).
Thumbnail makeThumbnail(const Frame& frame);

// The thumbnail as the bytes of a PNG file (libpng). Empty on failure.
std::string thumbnailPng(const Thumbnail& thumbnail);

}  // namespace measure

#endif
