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

// The spans of a picture moved by (shiftX, shiftY); rows moved in from
// outside are blanking, which is grey.
void shiftSpans(ColourSpans& spans, int shiftX, int shiftY, int width) {
  const int h = int(spans.first.size());
  ColourSpans moved;
  moved.reset(h);
  for (int y = 0; y < h; ++y) {
    const int sourceY = y - shiftY;
    if (sourceY < 0 || sourceY >= h || spans.first[sourceY] > spans.last[sourceY]) continue;
    moved.cover(y, std::max(0, spans.first[sourceY] + shiftX), std::min(width - 1, spans.last[sourceY] + shiftX));
  }
  spans = std::move(moved);
}

// The colour step for one pixel that may hold colour.
struct ColourMapping {
  uint8_t greyOut[256];
  double offset, gain, cosA, sinA;

  // The colour pixels of a frame hold few distinct values (the scene's
  // objects are flat colours plus a few levels of noise), so each value is
  // worked out once and kept in a small direct-mapped table; the mapping is
  // a function of the value alone, so a hit gives the same bytes.
  static constexpr int kKeptBits = 10;
  static constexpr uint32_t kNothingKept = 0xffffffffu;  // no pixel value has a top byte
  uint32_t keptValue[1 << kKeptBits];
  uint8_t keptResult[1 << kKeptBits][3];

  void forgetKept() { std::fill(std::begin(keptValue), std::end(keptValue), kNothingKept); }

  void apply(uint8_t* p) {
    const int b = p[0], g = p[1], r = p[2];
    if (b == g && g == r) {
      p[0] = p[1] = p[2] = greyOut[b];
      return;
    }
    const uint32_t value = uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16;
    const uint32_t slot = (value * 0x9e3779b1u) >> (32 - kKeptBits);
    if (keptValue[slot] != value) {
      map(b, g, r, keptResult[slot]);
      keptValue[slot] = value;
    }
    p[0] = keptResult[slot][0];
    p[1] = keptResult[slot][1];
    p[2] = keptResult[slot][2];
  }

  void map(int b, int g, int r, uint8_t* out) const {
    // Integer luma weights summing to 256: a grey pixel's luma is its level
    // exactly and its colour differences are exactly zero.
    const int luma = (77 * r + 150 * g + 29 * b) >> 8;
    const double cb = b - luma, cr = r - luma;
    const double cb2 = cb * cosA - cr * sinA;
    const double cr2 = cb * sinA + cr * cosA;
    const double y2 = 128.0 + (luma - 128.0) * gain + offset;
    const double g2 = y2 - (77.0 * cr2 + 29.0 * cb2) / 150.0;
    out[0] = clampByte(y2 + cb2);
    out[1] = clampByte(g2);
    out[2] = clampByte(y2 + cr2);
  }
};

}  // namespace

void ColourSpans::reset(int height) {
  first.assign(size_t(height), 1);
  last.assign(size_t(height), 0);
}

void ColourSpans::cover(int y, int left, int right) {
  if (left > right) return;
  if (first[y] > last[y]) {
    first[y] = left;
    last[y] = right;
    return;
  }
  first[y] = std::min(first[y], left);
  last[y] = std::max(last[y], right);
}

void applyFraming(const VideoSettings& settings, Picture& picture, Picture& scratch, ColourSpans* spans) {
  const int shiftX = settings.horzCentre - kHorzCentreNeutral;
  const int shiftY = settings.vertCentre - kVertCentreNeutral;
  if (shiftX == 0 && shiftY == 0) return;
  const int w = picture.width, h = picture.height;
  if (spans) shiftSpans(*spans, shiftX, shiftY, w);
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

void applyColour(const VideoSettings& settings, Picture& picture, const ColourSpans* spans) {
  if (settings.brightness == kColourNeutral && settings.contrast == kColourNeutral &&
      settings.hue == kColourNeutral && settings.saturation == kColourNeutral)
    return;
  ColourMapping m;
  m.forgetKept();
  m.offset = (settings.brightness - kColourNeutral) * 2.0;
  m.gain = settings.contrast / double(kColourNeutral);
  const double angle = (settings.hue - kColourNeutral) * 3.6 * 3.14159265358979323846 / 180.0;
  const double chroma = settings.saturation / double(kColourNeutral);
  m.cosA = std::cos(angle) * chroma;
  m.sinA = std::sin(angle) * chroma;
  // Most of the scene is grey, where only the luma mapping applies: a table.
  bool greyStaysAsItIs = true;
  for (int level = 0; level < 256; ++level) {
    m.greyOut[level] = clampByte(128.0 + (level - 128.0) * m.gain + m.offset);
    greyStaysAsItIs = greyStaysAsItIs && m.greyOut[level] == level;
  }
  const int w = picture.width;
  uint8_t* const pixels = picture.bgr.data();
  if (spans && greyStaysAsItIs && int(spans->first.size()) == picture.height) {
    // Only the pixels that may hold colour can change.
    for (int y = 0; y < picture.height; ++y) {
      uint8_t* p = pixels + (size_t(y) * w + size_t(std::max(spans->first[y], 0))) * 3;
      for (int x = std::max(spans->first[y], 0); x <= std::min(spans->last[y], w - 1); ++x, p += 3) m.apply(p);
    }
    return;
  }
  uint8_t* p = pixels;
  const size_t count = size_t(w) * picture.height;
  for (size_t i = 0; i < count; ++i, p += 3) m.apply(p);
}

}  // namespace cepci32
