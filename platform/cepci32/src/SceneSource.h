// The default source: the live synthetic scene on the composite input and
// colour bars on the S-Video input, both through the colour and framing
// settings, as a camera on the real card's inputs would be.
#ifndef CEPCI32_SRC_SCENESOURCE_H
#define CEPCI32_SRC_SCENESOURCE_H

#include <cstdint>

#include "FrameSource.h"
#include "SceneRender.h"

namespace cepci32 {

class SceneSource : public FrameSource {
 public:
  explicit SceneSource(uint32_t seed);
  const Picture& picture(uint64_t frameNumber, const VideoSettings& settings) override;
  // The scene at its own size in 24 bits, the station's frame.
  bool writeFrame(uint64_t frameNumber, const VideoSettings& settings, int width, int height,
                  int32_t formatCode, bool upright, uint8_t* out) override;

 private:
  SceneRenderer scene_;
  Picture picture_;
  Picture scratch_;
};

}  // namespace cepci32

#endif
