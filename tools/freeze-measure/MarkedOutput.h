// Writing the marked frames of --marked: one BMP a measured input, named after
// it, never over an input of the same run and never half-written.
#ifndef FREEZE_MEASURE_MARKEDOUTPUT_H
#define FREEZE_MEASURE_MARKEDOUTPUT_H

#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FrameFile.h"

namespace measure {

// DIR/<input's file name without its extension>.bmp
std::string markedPath(const std::string& dir, const std::string& input);

class MarkedOutput {
 public:
  // `inputs` are all files of the run: none of them may be replaced, also not
  // one measured later than the picture whose mark would land on it.
  MarkedOutput(std::string dir, const std::vector<std::string>& inputs);

  // Writes the marked `frame` of `input`. On failure returns false and says
  // why in `why`.
  bool write(const std::string& input, const Frame& frame, std::string& why);

 private:
  std::string dir_;
  std::set<std::pair<dev_t, ino_t>> inputFiles_;
  std::map<std::string, std::string> writtenFor_;  // marked path -> input it holds
};

// Writes `bytes` to `path` through a temporary file in the same directory
// renamed into place, so a reader never sees a partial picture.
bool replaceFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why);

}  // namespace measure

#endif
