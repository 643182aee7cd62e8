#include "SceneRender.h"

#include <algorithm>
#include <cmath>

#include "Noise.h"
#include "cepci32/Scene.h"

namespace cepci32 {
namespace {

struct Colour {
  int blue, green, red;
};

// Strip colours, left to right; moderate so noise never reaches 0 or 255.
constexpr Colour kStripColours[] = {
    {60, 60, 200}, {60, 160, 200}, {60, 200, 160}, {90, 200, 60},
    {200, 180, 60}, {200, 90, 70}, {200, 70, 160}, {150, 70, 200},
};
constexpr Colour kFixtureColour{165, 125, 105};  // a bluish grey

uint8_t clampLevel(int v) { return static_cast<uint8_t>(v < 1 ? 1 : v > 254 ? 254 : v); }

// The frame's noise, one value a pixel, worked out once a frame: it depends
// only on the pixel, so an object drawn over the panel reuses the panel's.
// A constant count of whole rows lets the compiler run the hash on vectors;
// where the processor has AVX-512 or AVX2 a copy built for it runs it 16 or
// 8 pixels at a time (integer arithmetic, so every copy gives the same
// values; the plain copy stays for other processors). Not under
// ThreadSanitizer: the copy is picked by a resolver that runs while the
// library is being loaded, before the sanitizer is set up, and its
// instrumented code crashes there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define CEPCI32_VECTOR_COPIES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define CEPCI32_VECTOR_COPIES
#endif

CEPCI32_VECTOR_COPIES
void frameNoise(uint32_t key, int8_t* noise) {
  constexpr uint32_t kPixels = uint32_t(kSceneWidth) * kSceneHeight;
  for (uint32_t i = 0; i < kPixels; ++i) noise[i] = static_cast<int8_t>(pixelNoise(key, i));
}

// One whole line of grey: the panel, which covers most of the frame. Its
// constant length lets the compiler run it on vectors, as the noise.
CEPCI32_VECTOR_COPIES
void greyLine(const int8_t* __restrict noise, int level, uint8_t* __restrict line) {
  for (int x = 0; x < kSceneWidth; ++x) line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = clampLevel(level + noise[x]);
}

constexpr int kShortestVectorRun = 16;

// A run of `count` pixels of one colour over the panel's noise, the
// object's own: as the grey line, on vectors where the run is long enough.
CEPCI32_VECTOR_COPIES
void colourRun(const int8_t* __restrict noise, int count, int blue, int green, int red, uint8_t* __restrict run) {
  for (int x = 0; x < count; ++x) {
    run[3 * x] = clampLevel(blue + noise[x]);
    run[3 * x + 1] = clampLevel(green + noise[x]);
    run[3 * x + 2] = clampLevel(red + noise[x]);
  }
}

class Canvas {
 public:
  Canvas(Picture& picture, const int8_t* noise, ColourSpans& colour)
      : picture_(picture), noise_(noise), colour_(colour) {}

  // Same noise on all three channels, so grey stays exactly grey. The
  // rectangle is clipped to the picture once; a rectangle of colour is noted
  // in the colour spans.
  void fill(int left, int top, int right, int bottom, Colour c) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, kSceneWidth - 1);
    bottom = std::min(bottom, kSceneHeight - 1);
    if (left > right) return;
    const bool grey = c.blue == c.green && c.green == c.red;
    for (int y = top; y <= bottom; ++y) {
      const size_t first = size_t(y) * kSceneWidth + size_t(left);
      const int8_t* n = noise_ + first;
      uint8_t* p = &picture_.bgr[first * 3];
      if (!grey) colour_.cover(y, left, right);
      if (grey && left == 0 && right == kSceneWidth - 1) {
        greyLine(n, c.blue, p);
        continue;
      }
      const int count = right - left + 1;
      if (count >= kShortestVectorRun) {
        colourRun(n, count, c.blue, c.green, c.red, p);
        continue;
      }
      // The cross's bar is drawn a column at a time: a call per pixel would
      // cost more than the pixel.
      for (int x = 0; x < count; ++x, p += 3) {
        p[0] = clampLevel(c.blue + n[x]);
        p[1] = clampLevel(c.green + n[x]);
        p[2] = clampLevel(c.red + n[x]);
      }
    }
  }

 private:
  Picture& picture_;
  const int8_t* noise_;
  ColourSpans& colour_;
};

constexpr double kPi = 3.14159265358979323846;

Colour grey(int level) { return {level, level, level}; }

void drawStrip(Canvas& canvas) {
  constexpr int kSegments = sizeof kStripColours / sizeof kStripColours[0];
  const int segmentWidth = kSceneWidth / kSegments;
  for (int i = 0; i < kSegments; ++i)
    canvas.fill(i * segmentWidth, 0, (i + 1) * segmentWidth - 1, kStripRows - 1, kStripColours[i]);
}

// The arm is drawn row by row and the bar column by column, each line offset
// by a whole number of pixels, which gives a leaning, hard-edged staircase.
void drawCross(Canvas& canvas, int cx, int cy, double leanDegrees) {
  const double slope = std::tan(leanDegrees * kPi / 180.0);
  for (int y = cy - kCrossArmHalfLength; y <= cy + kCrossArmHalfLength; ++y) {
    const int c = cx + static_cast<int>(std::lround((cy - y) * slope));
    canvas.fill(c - kCrossHalfThickness, y, c + kCrossHalfThickness, y, grey(kCrossLevel));
  }
  for (int x = cx - kCrossBarHalfLength; x <= cx + kCrossBarHalfLength; ++x) {
    const int r = cy + static_cast<int>(std::lround((x - cx) * slope));
    canvas.fill(x, r - kCrossHalfThickness, x, r + kCrossHalfThickness, grey(kCrossLevel));
  }
}

}  // namespace

void renderScene(uint32_t seed, uint64_t frame, const SceneLayout& layout, Picture& out, ColourSpans& colour,
                 std::vector<int8_t>& noise) {
  out.width = kSceneWidth;
  out.height = kSceneHeight;
  out.bgr.resize(size_t(kSceneWidth) * kSceneHeight * 3);
  colour.reset(kSceneHeight);
  noise.resize(size_t(kSceneWidth) * kSceneHeight);
  frameNoise(frameNoiseKey(seed, frame), noise.data());
  Canvas canvas(out, noise.data(), colour);
  const SceneMotion motion = sceneMotion(seed, frame);
  const int dx = motion.driftX, dy = motion.driftY;

  canvas.fill(0, 0, kSceneWidth - 1, kSceneHeight - 1, grey(kPanelLevel));
  drawStrip(canvas);
  canvas.fill(kFixtureLeft + dx, kFixtureTop + dy, kFixtureRight + dx, kFixtureBottom + dy, kFixtureColour);
  for (const PlannedSpacer& s : layout.spacers)
    canvas.fill(s.left + dx, s.top + dy, s.left + dx + s.size - 1, s.top + dy + s.size - 1, grey(s.level));
  drawCross(canvas, kCrossCentreX + dx, kCrossCentreY + dy, motion.leanDegrees);
}

}  // namespace cepci32
