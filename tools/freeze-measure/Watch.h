// `freeze-measure watch`: every live frame of the card measured as the
// station measures a frozen one, a line a frame and a summary at the end.
#ifndef FREEZE_MEASURE_WATCH_H
#define FREEZE_MEASURE_WATCH_H

#include <cstdint>
#include <string>

#include "Limits.h"
#include "Measure.h"
#include "Output.h"

namespace measure {

struct WatchOptions {
  Command command = Command::Spacers;
  LineForm form = LineForm::Text;
  Limits limits;  // none set: no verdict
  int64_t frames = 0;    // stop after this many measured frames; 0: no bound
  double seconds = 0;    // stop after this long; 0: no bound
  std::string markedDir; // empty: no marked frames kept
  int64_t every = 1;     // keep the marked frame of every Nth frame
  bool overwrite = false; // marked frames may replace files already there
  std::string reportPath;
  std::string resultsLog;  // empty: no results log
};

// "frame 17 0.567 s" (and {"frame":17,"milliseconds":567,...}): the
// frame's place in the run and the moment its grab returned.
std::string frameLabel(int64_t index, int64_t milliseconds);
std::string secondsText(int64_t milliseconds);

// DIR/frame-000017.bmp
std::string markedFramePath(const std::string& dir, int64_t index);

// Runs until --frames or --seconds is reached or SIGINT or SIGTERM comes,
// writing the lines to standard output and complaints to standard error.
// Returns the exit status: 0 ran to its end, 3 ran to its end and some
// frame failed the limits, 1 the card could not be opened or a marked frame,
// the report or a results-log line not written, 2 standard output not
// written (the run stops there).
int runWatch(const WatchOptions& options);

}  // namespace measure

#endif
