// A folder of saved pictures played as video: its .bmp and .png files in
// name order, one a frame, looping. Like the picture file, only the card's
// own output steps apply (size, format, ImageFlip). Pictures are decoded as
// they come up, so a large folder costs no more memory than one picture. A
// picture that does not decode, wherever it stands, is skipped with one
// line on standard error naming it and left out from then on.
#ifndef CEPCI32_SRC_FOLDERSOURCE_H
#define CEPCI32_SRC_FOLDERSOURCE_H

#include <string>
#include <vector>

#include "FrameSource.h"

namespace cepci32 {

class FolderSource : public FrameSource {
 public:
  // Lists the folder and decodes its first picture that decodes now, so that
  // a folder without one fails ceInit and not a grab.
  bool load(const std::string& folder, std::string& why);
  const Picture& picture(uint64_t frameNumber, const VideoSettings& settings) override;

 private:
  // Shows the picture at `index`, or the first after it that decodes; false
  // when none is left (the last picture shown stays).
  bool showFrom(size_t index);

  std::vector<std::string> paths_;
  size_t shown_ = 0;  // index of the picture in picture_
  Picture picture_;
};

}  // namespace cepci32

#endif
