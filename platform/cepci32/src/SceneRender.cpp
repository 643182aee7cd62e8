#include "SceneRender.h"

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

class Canvas {
 public:
  Canvas(Picture& picture, uint32_t noiseKey) : picture_(picture), noiseKey_(noiseKey) {}

  // Same noise on all three channels, so grey stays exactly grey.
  void put(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= kSceneWidth || y >= kSceneHeight) return;
    const uint32_t index = static_cast<uint32_t>(y * kSceneWidth + x);
    const int n = pixelNoise(noiseKey_, index);
    uint8_t* p = &picture_.bgr[index * 3];
    p[0] = clampLevel(c.blue + n);
    p[1] = clampLevel(c.green + n);
    p[2] = clampLevel(c.red + n);
  }
  void fill(int left, int top, int right, int bottom, Colour c) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) put(x, y, c);
  }

 private:
  Picture& picture_;
  uint32_t noiseKey_;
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

void renderScene(uint32_t seed, uint64_t frame, const SceneLayout& layout, Picture& out) {
  out.width = kSceneWidth;
  out.height = kSceneHeight;
  out.bgr.resize(size_t(kSceneWidth) * kSceneHeight * 3);
  Canvas canvas(out, frameNoiseKey(seed, frame));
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
