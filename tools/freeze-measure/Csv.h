// CSV lines (RFC 4180) of the same records the JSON lines hold: a column a
// value, named by its path in the JSON object ("cross.X"), for a
// spreadsheet or a statistics program.
#ifndef FREEZE_MEASURE_CSV_H
#define FREEZE_MEASURE_CSV_H

#include <string>

#include "JsonLine.h"

namespace measure {

// The paths of `record`'s values, in its order, as one CSV line ending in
// CR LF: "file,spacers.count,...".
std::string csvHeader(const JsonRecord& record);

// `record`'s values as one CSV line in the header's order: numbers as the
// JSON line writes them, strings as text (fields with a comma, a quote or a
// line break quoted, quotes doubled; bytes that are not UTF-8 as U+FFFD),
// true and false, null as an empty field, a list of texts joined by "; ".
std::string csvRow(const JsonRecord& record);

}  // namespace measure

#endif
