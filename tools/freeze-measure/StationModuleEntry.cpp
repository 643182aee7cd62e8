// The module's two entry points (StationModule.h); everything else in it is
// local to it.
#include "StationModule.h"

extern "C" int freeze_measure_watch(const measure::WatchOptions* options) { return measure::runWatch(*options); }

extern "C" int freeze_measure_verify(const std::vector<std::string>* logs) {
  return int(measure::verifyLogs(*logs));
}
