#include "VideoAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

namespace cepci32 {
namespace {

// Rounds half away from zero, as std::lround does, without the library
// call: truncation and the remainder v - r are exact for the small values
// here, so the result is lround's to the bit.
uint8_t clampByte(double v) {
  if (!(v > -1e9 && v < 1e9)) return v > 0 ? 255 : 0;
  long r = static_cast<long>(v);
  const double remainder = v - static_cast<double>(r);
  if (remainder >= 0.5) ++r;
  else if (remainder <= -0.5) --r;
  return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

// A picture's pixels hold few distinct values (flat colours plus a few
// levels of noise), so each colour value is worked out once and kept in a
// small direct-mapped table; the step is a function of the value alone, so
// a hit gives the same bytes.
class KeptColourStep {
 public:
  explicit KeptColourStep(const ColourStep& step) : step_(step) {
    std::fill(std::begin(keptValue_), std::end(keptValue_), kNothingKept);
  }

  void apply(uint8_t* p) {
    const uint32_t value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    const uint32_t slot = (value * 0x9e3779b1u) >> (32 - kKeptBits);
    if (keptValue_[slot] != value) {
      std::memcpy(keptResult_[slot], p, 3);
      step_.apply(keptResult_[slot]);
      keptValue_[slot] = value;
    }
    std::memcpy(p, keptResult_[slot], 3);
  }

 private:
  static constexpr int kKeptBits = 10;
  static constexpr uint32_t kNothingKept = 0xffffffffu;  // no pixel value has a top byte
  const ColourStep& step_;
  uint32_t keptValue_[1 << kKeptBits];
  uint8_t keptResult_[1 << kKeptBits][3];
};

}  // namespace

ColourStep::ColourStep(const VideoSettings& settings) {
  offset_ = (settings.brightness - kColourNeutral) * 2.0;
  gain_ = settings.contrast / double(kColourNeutral);
  const double angle = (settings.hue - kColourNeutral) * 3.6 * 3.14159265358979323846 / 180.0;
  const double chroma = settings.saturation / double(kColourNeutral);
  cosA_ = std::cos(angle) * chroma;
  sinA_ = std::sin(angle) * chroma;
  // Grey pixels, most of a picture, take only the luma mapping: a table.
  for (int level = 0; level < 256; ++level) greyOut_[level] = clampByte(128.0 + (level - 128.0) * gain_ + offset_);
  neutral_ = settings.brightness == kColourNeutral && settings.contrast == kColourNeutral &&
             settings.hue == kColourNeutral && settings.saturation == kColourNeutral;
}

void ColourStep::apply(uint8_t* p) const {
  if (neutral_) return;
  const int b = p[0], g = p[1], r = p[2];
  if (b == g && g == r) {
    p[0] = p[1] = p[2] = greyOut_[b];
    return;
  }
  map(b, g, r, p);
}

void ColourStep::map(int b, int g, int r, uint8_t* out) const {
  // Integer luma weights summing to 256: a grey pixel's luma is its level
  // exactly and its colour differences are exactly zero.
  const int luma = (77 * r + 150 * g + 29 * b) >> 8;
  const double cb = b - luma, cr = r - luma;
  const double cb2 = cb * cosA_ - cr * sinA_;
  const double cr2 = cb * sinA_ + cr * cosA_;
  const double y2 = 128.0 + (luma - 128.0) * gain_ + offset_;
  const double g2 = y2 - (77.0 * cr2 + 29.0 * cb2) / 150.0;
  out[0] = clampByte(y2 + cb2);
  out[1] = clampByte(g2);
  out[2] = clampByte(y2 + cr2);
}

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
  const ColourStep step(settings);
  if (step.neutral()) return;
  KeptColourStep kept(step);
  uint8_t* p = picture.bgr.data();
  const size_t count = size_t(picture.width) * picture.height;
  for (size_t i = 0; i < count; ++i, p += 3) {
    if (p[0] == p[1] && p[1] == p[2]) step.apply(p);  // the grey table is quicker than the kept values
    else kept.apply(p);
  }
}

}  // namespace cepci32
