// What the synthetic scene holds for a seed, and how it moves with the frame.
// Geometry is in picture coordinates of the 640 x 480 scene (X from the left,
// Y from the top). Every position is a whole pixel, so each frame is exact.
#ifndef CEPCI32_SRC_SCENELAYOUT_H
#define CEPCI32_SRC_SCENELAYOUT_H

#include <cstdint>
#include <vector>

namespace cepci32 {

// Grey levels before noise.
constexpr int kPanelLevel = 135;
constexpr int kCrossLevel = 230;
constexpr int kSpacerDarkest = 35;
constexpr int kSpacerLightest = 60;

// The cross: an upright arm and a bar across its middle, both 11 pixels thick.
constexpr int kCrossCentreX = 470;
constexpr int kCrossCentreY = 355;
constexpr int kCrossHalfThickness = 5;
constexpr int kCrossArmHalfLength = 70;  // arm rows centre-70 .. centre+70
constexpr int kCrossBarHalfLength = 70;  // bar columns centre-70 .. centre+70
constexpr double kCrossMaxLeanDegrees = 1.0;

// The whole-pixel drift of everything on the panel, at most this far.
constexpr int kDriftMaxX = 3;
constexpr int kDriftMaxY = 2;

// Tinted fixture block in the bottom-left corner (before drift).
constexpr int kFixtureLeft = 20, kFixtureTop = 415, kFixtureRight = 150, kFixtureBottom = 465;
// Coloured strip along the top rows (does not drift): eight segments of
// equal width, left to right; moderate so noise never reaches 0 or 255.
constexpr int kStripRows = 10;

struct SceneColour {
  int blue, green, red;
};

constexpr SceneColour kStripColours[] = {
    {60, 60, 200}, {60, 160, 200}, {60, 200, 160}, {90, 200, 60},
    {200, 180, 60}, {200, 90, 70}, {200, 70, 160}, {150, 70, 200},
};
constexpr int kStripSegments = sizeof kStripColours / sizeof kStripColours[0];
constexpr SceneColour kFixtureColour{165, 125, 105};  // a bluish grey

struct PlannedSpacer {
  int left, top;  // top-left corner before drift
  int size;       // square side, 3 to 5
  int level;      // grey level before noise
  bool countable;
};

struct SceneLayout {
  std::vector<PlannedSpacer> spacers;
  int countable = 0;
};

struct SceneMotion {
  int driftX = 0;
  int driftY = 0;
  double leanDegrees = 0;  // positive: top of the arm to the right
};

SceneLayout planScene(uint32_t seed);
SceneMotion sceneMotion(uint32_t seed, uint64_t frame);

}  // namespace cepci32

#endif
