#include "Thumbnail.h"

#include <cstdlib>

#include "PngFile.h"

namespace measure {
namespace {

// Farther from the block's mean than this, in the sum over the three
// colours, a pixel is a detail and not noise (the scene's noise is +-3).
constexpr int kDetailDistance = 60;

}  // namespace

Thumbnail makeThumbnail(const Frame& frame) {
  Thumbnail thumb;
  if (frame.size() != kFrameBytes) return thumb;
  thumb.rgb.resize(size_t(kThumbnailWidth) * kThumbnailHeight * 3);
  constexpr int kBlockPixels = kThumbnailScale * kThumbnailScale;
  for (int ty = 0; ty < kThumbnailHeight; ++ty) {
    for (int tx = 0; tx < kThumbnailWidth; ++tx) {
      const uint8_t* block[kBlockPixels];
      int sum[3] = {0, 0, 0};
      for (int dy = 0; dy < kThumbnailScale; ++dy) {
        // Picture row from the top; the frame stores the bottom row first.
        const int row = kFrameHeight - 1 - (ty * kThumbnailScale + dy);
        for (int dx = 0; dx < kThumbnailScale; ++dx) {
          const uint8_t* p = &frame[size_t(row) * kFrameRowBytes + size_t(tx * kThumbnailScale + dx) * 3];
          block[dy * kThumbnailScale + dx] = p;
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
        }
      }
      int mean[3];
      for (int c = 0; c < 3; ++c) mean[c] = (sum[c] + kBlockPixels / 2) / kBlockPixels;
      const uint8_t* farthest = nullptr;
      int farthestDistance = kDetailDistance;
      for (const uint8_t* p : block) {
        const int distance = std::abs(p[0] - mean[0]) + std::abs(p[1] - mean[1]) + std::abs(p[2] - mean[2]);
        if (distance > farthestDistance) {
          farthestDistance = distance;
          farthest = p;
        }
      }
      uint8_t* out = &thumb.rgb[(size_t(ty) * kThumbnailWidth + tx) * 3];
      for (int c = 0; c < 3; ++c)  // blue-green-red in, red-green-blue out
        out[2 - c] = farthest ? farthest[c] : uint8_t(mean[c]);
    }
  }
  return thumb;
}

std::string thumbnailPng(const Thumbnail& thumbnail) {
  if (thumbnail.rgb.size() != size_t(kThumbnailWidth) * kThumbnailHeight * 3) return {};
  PngPixels picture;
  picture.pixels = thumbnail.rgb.data();
  picture.width = kThumbnailWidth;
  picture.height = kThumbnailHeight;
  picture.stride = size_t(kThumbnailWidth) * 3;
  // Level 3 of 9: a tenth bigger than the default, in less than half its
  // time, which watch spends on a frame it keeps.
  return EncodePng(picture, 3);
}

}  // namespace measure
