/*
 * Produces a frame either in a picture the object keeps or straight in the caller's buffer. Both
 * ways start the frame on the one renderer, then write its rows from the top. S-Video shows colour
 * bars instead, on the picture path only.
 */
#include "SceneSource.h"

#include "ColourBars.h"
#include "FrameOutput.h"
#include "VideoAdjust.h"
#include "cepci32/Scene.h"

namespace cepci32 {

constexpr size_t kSceneRowBytes = size_t(kSceneWidth) * 3;

SceneSource::SceneSource(uint32_t seed) : scene_(seed) {}

// The reference is to picture_, which the next call overwrites.
const Picture& SceneSource::picture(uint64_t frameNumber, const VideoSettings& settings) {
  if (settings.videoSource == kVideoSourceSVideo) {
    renderColourBars(kSceneWidth, kSceneHeight, picture_);
    // Bars need framing and colour as separate passes; the scene renderer applies both while
    // drawing.
    applyFraming(settings, picture_, scratch_);
    applyColour(settings, picture_);
    return picture_;
  }
  picture_.width = kSceneWidth;
  picture_.height = kSceneHeight;
  picture_.bgr.resize(kSceneRowBytes * kSceneHeight);
  scene_.startFrame(frameNumber, settings);
  for (int y = 0; y < kSceneHeight; ++y) scene_.writeRow(y, &picture_.bgr[size_t(y) * kSceneRowBytes]);
  return picture_;
}

bool SceneSource::writeFrame(uint64_t frameNumber, const VideoSettings& settings, int width, int height,
                             int32_t formatCode, bool upright, uint8_t* out) {
  // Refused before anything is drawn, so `out` is untouched on false.
  if (settings.videoSource == kVideoSourceSVideo || width != kSceneWidth || height != kSceneHeight ||
      formatCode != kFormat24)
    return false;
  scene_.startFrame(frameNumber, settings);
  for (int y = 0; y < kSceneHeight; ++y) {
    prefetchFrameRowAhead(out, y, kSceneHeight, kSceneRowBytes, upright);
    scene_.writeRow(y, frameRow(out, y, kSceneHeight, kSceneRowBytes, upright));
  }
  return true;
}

}  // namespace cepci32
