// The simulated card's default source: a synthetic inspection scene.
// Deterministic for a seed and a frame number, so tests can render the very
// frame the card delivers and compare measurements with the ground truth.
#ifndef CEPCI32_SCENE_H
#define CEPCI32_SCENE_H

#include <cstdint>
#include <vector>

namespace cepci32 {

constexpr int kSceneWidth = 640;
constexpr int kSceneHeight = 480;

// One dark spacer: its bounding box in picture coordinates (X from the left
// edge, Y from the top edge), inclusive of both ends.
struct SceneSpacer {
  int left, top, right, bottom;
  bool countable;  // lies apart from the others and wholly inside the counting region
};

struct SceneTruth {
  std::vector<SceneSpacer> spacers;
  int countableSpacers = 0;    // the count the spacer measurement must give
  double crossCentreX = 0;     // centre of the cross, picture coordinates
  double crossCentreY = 0;
  double crossLeanDegrees = 0; // lean of the upright arm from vertical, positive = top to the right
};

// Ground truth of frame `frame` for `seed`, at the card's default settings.
SceneTruth sceneTruth(uint32_t seed, uint64_t frame);

// Renders frame `frame` for `seed` at the default settings as 640 x 480
// pixels, 24 bits, blue-green-red, bottom row first (the frame-buffer layout).
void renderSceneFrame(uint32_t seed, uint64_t frame, uint8_t* bgrBottomUp);

}  // namespace cepci32

#endif
