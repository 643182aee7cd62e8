#include "SceneSource.h"

#include "ColourBars.h"
#include "SceneRender.h"
#include "VideoAdjust.h"
#include "cepci32/Scene.h"

namespace cepci32 {

SceneSource::SceneSource(uint32_t seed) : seed_(seed), layout_(planScene(seed)) {}

const Picture& SceneSource::picture(uint64_t frameNumber, const VideoSettings& settings) {
  // Colour bars are colour all over; the scene says where its colour is.
  ColourSpans* spans = nullptr;
  if (settings.videoSource == kVideoSourceSVideo) {
    renderColourBars(kSceneWidth, kSceneHeight, picture_);
  } else {
    renderScene(seed_, frameNumber, layout_, picture_, colour_, noise_);
    spans = &colour_;
  }
  applyFraming(settings, picture_, scratch_, spans);
  applyColour(settings, picture_, spans);
  return picture_;
}

}  // namespace cepci32
