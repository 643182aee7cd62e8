#include "Thumbnail.h"

#include <png.h>

#include <cstdlib>

namespace measure {
namespace {

// Farther from the block's mean than this, in the sum over the three
// colours, a pixel is a detail and not noise (the scene's noise is +-3).
constexpr int kDetailDistance = 60;

void appendToString(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void noFlush(png_structp) {}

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
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  std::string out;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, appendToString, noFlush);
  png_set_IHDR(png, info, kThumbnailWidth, kThumbnailHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Level 3 of 9: a tenth bigger than the default, in less than half its
  // time, which watch spends on a frame it keeps.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < kThumbnailHeight; ++y)
    png_write_row(png, &thumbnail.rgb[size_t(y) * kThumbnailWidth * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace measure
