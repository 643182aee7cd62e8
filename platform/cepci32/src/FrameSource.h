// Where the card's pictures come from. The card asks its source for the
// picture of each frame it delivers, then scales, flips and converts that
// picture to the capture size and image format in force (FrameOutput.h).
// The synthetic scene and a picture file are the two sources today; a live
// video source is meant to slot in behind the same interface.
#ifndef CEPCI32_SRC_FRAMESOURCE_H
#define CEPCI32_SRC_FRAMESOURCE_H

#include <cstdint>

#include "VideoSettings.h"
#include "cepci32/PictureFile.h"

namespace cepci32 {

class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // The upright picture of frame `frameNumber` (top row first, blue-green-red)
  // as this source shows it under `settings`. A source applies whichever of
  // the colour, framing and input settings it supports. The reference stays
  // valid until the next call or the source's destruction.
  virtual const Picture& picture(uint64_t frameNumber, const VideoSettings& settings) = 0;

  // Writes frame `frameNumber` straight into a grab's buffer, as the card
  // would write picture() at this capture size, image format and row order,
  // where the source can do that without the picture and its copy; false
  // (and nothing written) sends the card through picture().
  virtual bool writeFrame(uint64_t /*frameNumber*/, const VideoSettings& /*settings*/, int /*width*/,
                          int /*height*/, int32_t /*formatCode*/, bool /*upright*/, uint8_t* /*out*/) {
    return false;
  }
};

}  // namespace cepci32

#endif
