// Loading saved pictures as the frame buffer the station measured: 640 x 480,
// 3 bytes a pixel in the order blue, green, red, bottom row first.
#ifndef FREEZE_MEASURE_FRAMEFILE_H
#define FREEZE_MEASURE_FRAMEFILE_H

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FramePixels.h"
#include "cepci32/PictureFile.h"

namespace measure {

using Frame = std::vector<uint8_t>;  // kFrameBytes, bottom row first

// Reads one picture after another. The file's bytes and the frame keep their
// storage from file to file, so a run over many pictures allocates (and
// faults in) its buffers once; the picture is decoded bottom row first,
// straight into the frame's layout, and a picture saved as the station saves
// it is read with its rows landing in the frame.
class FrameReader {
 public:
  // Reads `path` (never writing it) into frame(). On failure returns false
  // and says why in `why`, without the file name ("is a directory" for a
  // folder).
  bool read(const std::string& path, std::string& why);

  // The same, except that of a picture saved as the station saves it only
  // its first `rows` stored rows (the bottom ones) are read, and the frame's
  // rows above them keep what they held; `whole` says whether the frame
  // holds the whole picture (any other picture is read whole). A caller
  // whose results depend on fewer rows is spared copying the rest.
  bool readFirstRows(const std::string& path, int rows, bool& whole, std::string& why);

  // The same, for a path that must name a regular file (one a log names):
  // opened without waiting, so a FIFO or device there is refused at once
  // instead of blocking the reader.
  bool readRegularFile(const std::string& path, std::string& why);

  // The last picture read; the measurements mark it in place.
  Frame& frame() { return picture_.bgr; }

 private:
  bool checkSize(std::string& why) const;
  // Reads the first `rows` rows of a station picture from the open file
  // into frame(); false, with the file back at its start, when it is not
  // one.
  bool readStationPicture(int fd, const struct stat& st, int rows);
  bool readPath(const std::string& path, int rows, bool& whole, std::string& why);

  std::vector<uint8_t> fileBytes_;
  cepci32::Picture picture_;
};

}  // namespace measure

#endif
