// Measuring picture files for the file commands, reading of a picture saved
// as the station saves it only the rows its results can depend on.
#ifndef FREEZE_MEASURE_FILEMEASURE_H
#define FREEZE_MEASURE_FILEMEASURE_H

#include <string>

#include "FrameFile.h"
#include "Measure.h"

namespace measure {

// Reads and measures one file after another, keeping its buffers; the
// results are those of measureFrame on the whole picture. Of a station
// picture only the stored rows (from the bottom) the measurement reads are
// read: for the cross search alone its rows, for a count those of the count
// but for its upward and right sweeps, which can run on to the top of the
// frame. Above them the frame holds one row of white and then what earlier
// pictures left; a sweep that reaches past the rows read must cross that
// white row and clears some of it, and the picture is then read whole and
// counted again.
class FileMeasurer {
 public:
  // Measures the picture at `path` into `m`; on failure returns false and
  // says why in `why`, as FrameReader::read does. With `wholeFrame` frame()
  // then holds the whole picture with the marks in it (for the marked
  // pictures and the thumbnails); without it, only its measured rows.
  bool measure(Command command, const std::string& path, bool wholeFrame, Measurement& m, std::string& why);

  Frame& frame() { return reader_.frame(); }

 private:
  FrameReader reader_;
};

}  // namespace measure

#endif
