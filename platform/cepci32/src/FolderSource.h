// A folder of saved pictures played as video: its .bmp and .png files in
// name order, one a frame, looping. Like the picture file, only the card's
// own output steps apply (size, format, ImageFlip). Pictures are decoded as
// they come up, so a large folder costs no more memory than one picture.
#ifndef CEPCI32_SRC_FOLDERSOURCE_H
#define CEPCI32_SRC_FOLDERSOURCE_H

#include <string>
#include <vector>

#include "FrameSource.h"

namespace cepci32 {

class FolderSource : public FrameSource {
 public:
  // Lists the folder and decodes its first picture now, so that an empty or
  // unreadable folder fails ceInit and not a grab.
  bool load(const std::string& folder, std::string& why);
  const Picture& picture(uint64_t frameNumber, const VideoSettings& settings) override;

 private:
  std::vector<std::string> paths_;
  size_t shown_ = 0;  // index of the picture in picture_
  Picture picture_;
};

}  // namespace cepci32

#endif
