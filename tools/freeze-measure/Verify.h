// freeze-measure verify LOG...: re-checks a shift from the station's results
// log (FREEZE_RESULTS_LOG) and its picture history (FREEZE_SAVE_HISTORY).
#ifndef FREEZE_MEASURE_VERIFY_H
#define FREEZE_MEASURE_VERIFY_H

#include <string>
#include <vector>

namespace measure {

enum class Verified {
  Holds,         // every line read, whole and as the station writes it, every picture as logged
  DoesNotHold,   // some finding, or a log that could not be read to its end
  OutputFailed,  // standard output could not be written; checking stopped there
};

// For every picture a save line names: it is there, its pixels hash to the
// logged SHA-256, and a frozen picture holds exactly the frame the station's
// last measurement left (that line's hash after marking). One line a
// picture on standard output, and one for each log line that cannot vouch
// for its part of the shift (not whole, a field the station never writes
// so, lines lost before it, a save kept in no history). A log that cannot
// be opened or read, or holds no line, is said on standard error.
Verified verifyLogs(const std::vector<std::string>& logs);

}  // namespace measure

#endif
