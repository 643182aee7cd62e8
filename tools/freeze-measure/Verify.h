// freeze-measure verify LOG...: re-checks a shift from the station's results
// log (FREEZE_RESULTS_LOG) and its picture history (FREEZE_SAVE_HISTORY).
#ifndef FREEZE_MEASURE_VERIFY_H
#define FREEZE_MEASURE_VERIFY_H

#include <string>
#include <vector>

namespace measure {

// For every picture a save line names: it is there, its pixels hash to the
// logged SHA-256, and a frozen picture holds exactly the frame the station's
// last measurement left (that line's hash after marking). One line a
// picture on standard output, and one for each log line that cannot vouch
// for its part of the shift (not whole, lines lost before it, a save kept in
// no history). Returns true when all of it holds.
bool verifyLogs(const std::vector<std::string>& logs);

}  // namespace measure

#endif
