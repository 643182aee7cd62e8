#include "VideoAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cepci32 {
namespace {

uint8_t clampByte(double v) {
  const long r = std::lround(v);
  return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

}  // namespace

void applyFraming(const VideoSettings& settings, Picture& picture, Picture& scratch) {
  const int shiftX = settings.horzCentre - kHorzCentreNeutral;
  const int shiftY = settings.vertCentre - kVertCentreNeutral;
  if (shiftX == 0 && shiftY == 0) return;
  const int w = picture.width, h = picture.height;
  scratch.width = w;
  scratch.height = h;
  scratch.bgr.assign(picture.bgr.size(), kBlankingLevel);
  const int fromX = std::max(0, -shiftX), toX = std::min(w, w - shiftX);  // source columns kept
  if (toX <= fromX) {
    std::swap(picture.bgr, scratch.bgr);
    return;
  }
  for (int y = 0; y < h; ++y) {
    const int sourceY = y - shiftY;
    if (sourceY < 0 || sourceY >= h) continue;
    std::memcpy(&scratch.bgr[(size_t(y) * w + fromX + shiftX) * 3],
                &picture.bgr[(size_t(sourceY) * w + fromX) * 3], size_t(toX - fromX) * 3);
  }
  std::swap(picture.bgr, scratch.bgr);
}

void applyColour(const VideoSettings& settings, Picture& picture) {
  if (settings.brightness == kColourNeutral && settings.contrast == kColourNeutral &&
      settings.hue == kColourNeutral && settings.saturation == kColourNeutral)
    return;
  const double offset = (settings.brightness - kColourNeutral) * 2.0;
  const double gain = settings.contrast / double(kColourNeutral);
  const double angle = (settings.hue - kColourNeutral) * 3.6 * 3.14159265358979323846 / 180.0;
  const double chroma = settings.saturation / double(kColourNeutral);
  const double cosA = std::cos(angle) * chroma, sinA = std::sin(angle) * chroma;
  // Most of the scene is grey, where only the luma mapping applies: a table.
  uint8_t greyOut[256];
  for (int level = 0; level < 256; ++level) greyOut[level] = clampByte(128.0 + (level - 128.0) * gain + offset);
  uint8_t* p = picture.bgr.data();
  const size_t pixels = size_t(picture.width) * picture.height;
  for (size_t i = 0; i < pixels; ++i, p += 3) {
    const int b = p[0], g = p[1], r = p[2];
    if (b == g && g == r) {
      p[0] = p[1] = p[2] = greyOut[b];
      continue;
    }
    // Integer luma weights summing to 256: a grey pixel's luma is its level
    // exactly and its colour differences are exactly zero.
    const int luma = (77 * r + 150 * g + 29 * b) >> 8;
    const double cb = b - luma, cr = r - luma;
    const double cb2 = cb * cosA - cr * sinA;
    const double cr2 = cb * sinA + cr * cosA;
    const double y2 = 128.0 + (luma - 128.0) * gain + offset;
    const double g2 = y2 - (77.0 * cr2 + 29.0 * cb2) / 150.0;
    p[0] = clampByte(y2 + cb2);
    p[1] = clampByte(g2);
    p[2] = clampByte(y2 + cr2);
  }
}

}  // namespace cepci32
