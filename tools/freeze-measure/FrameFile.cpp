#include "FrameFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vcl/FileKind.h"

namespace measure {

bool FrameReader::read(const std::string& path, std::string& why) {
  if (!cepci32::loadPictureFile(path, fileBytes_, picture_, why, cepci32::RowOrder::BottomFirst)) return false;
  return checkSize(why);
}

bool FrameReader::readRegularFile(const std::string& path, std::string& why) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st;
  bool read = false;
  if (fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = NotARegularFile(st.st_mode & S_IFMT);
  } else {
    read = cepci32::readPictureFile(fd, fileBytes_, picture_, why, cepci32::RowOrder::BottomFirst) &&
           checkSize(why);
  }
  close(fd);
  return read;
}

bool FrameReader::checkSize(std::string& why) const {
  if (picture_.width != kFrameWidth || picture_.height != kFrameHeight) {
    why = "picture is " + std::to_string(picture_.width) + " x " + std::to_string(picture_.height) +
          ", not 640 x 480";
    return false;
  }
  return true;
}

}  // namespace measure
