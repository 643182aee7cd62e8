// The default source: the live synthetic scene on the composite input and
// colour bars on the S-Video input, both through the colour and framing
// settings, as a camera on the real card's inputs would be.
#ifndef CEPCI32_SRC_SCENESOURCE_H
#define CEPCI32_SRC_SCENESOURCE_H

#include <cstdint>
#include <vector>

#include "FrameSource.h"
#include "SceneLayout.h"
#include "VideoAdjust.h"

namespace cepci32 {

class SceneSource : public FrameSource {
 public:
  explicit SceneSource(uint32_t seed);
  const Picture& picture(uint64_t frameNumber, const VideoSettings& settings) override;

 private:
  uint32_t seed_;
  SceneLayout layout_;
  Picture picture_;
  Picture scratch_;
  ColourSpans colour_;
  std::vector<int8_t> noise_;
};

}  // namespace cepci32

#endif
