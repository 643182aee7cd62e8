/*
 * Loads one picture up front and returns it for every frame.
 */
#include "FileSource.h"

namespace cepci32 {

bool FileSource::load(const std::string& path, std::string& why) {
  return loadPictureFile(path, picture_, why);
}

const Picture& FileSource::picture(uint64_t, const VideoSettings&) { return picture_; }

}  // namespace cepci32
