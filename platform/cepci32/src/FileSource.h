// A still picture from a file, delivered on every grab whatever the colour,
// framing and input settings (only the card's own output steps apply: size,
// format and ImageFlip).
#ifndef CEPCI32_SRC_FILESOURCE_H
#define CEPCI32_SRC_FILESOURCE_H

#include <string>

#include "FrameSource.h"

namespace cepci32 {

class FileSource : public FrameSource {
 public:
  // Reads the picture now, so that a bad file fails ceInit and not a grab.
  bool load(const std::string& path, std::string& why);
  const Picture& picture(uint64_t frameNumber, const VideoSettings& settings) override;

 private:
  Picture picture_;
};

}  // namespace cepci32

#endif
