/*
 * Gives the positions of the spacers and the cross in a frame, and renders a frame, from a seed
 * and frame number alone. The two functions share no state, so frames can be asked for in any
 * order.
 */
#include "cepci32/Scene.h"

#include "FrameOutput.h"
#include "SceneLayout.h"
#include "SceneSource.h"

namespace cepci32 {

SceneTruth sceneTruth(uint32_t seed, uint64_t frame) {
  const SceneLayout layout = planScene(seed);
  const SceneMotion motion = sceneMotion(seed, frame);
  SceneTruth truth;
  for (const PlannedSpacer& s : layout.spacers) {
    const int left = s.left + motion.driftX, top = s.top + motion.driftY;
    // Right and bottom are inclusive: left 10 and size 5 give right 14.
    truth.spacers.push_back({left, top, left + s.size - 1, top + s.size - 1, s.countable});
  }
  truth.countableSpacers = layout.countable;
  truth.crossCentreX = kCrossCentreX + motion.driftX;
  truth.crossCentreY = kCrossCentreY + motion.driftY;
  truth.crossLeanDegrees = motion.leanDegrees;
  return truth;
}

void renderSceneFrame(uint32_t seed, uint64_t frame, uint8_t* bgrBottomUp) {
  // The same steps as a grab at the station's settings, so the two agree
  // byte for byte.
  SceneSource source(seed);
  const VideoSettings settings = stationSettings();
  // When writeFrame returns false, the frame goes through picture and FrameOutput with the same
  // size, format and row order.
  if (!source.writeFrame(frame, settings, kSceneWidth, kSceneHeight, kFormat24, true, bgrBottomUp))
    FrameOutput().write(source.picture(frame, settings), kSceneWidth, kSceneHeight, kFormat24, true, bgrBottomUp);
}

}  // namespace cepci32
