// The one line printed for each measured file, as plain text or as JSON.
#ifndef FREEZE_MEASURE_RESULTLINE_H
#define FREEZE_MEASURE_RESULTLINE_H

#include <string>

#include "Measure.h"

namespace measure {

// "FILE: spacers 12", "FILE: cross X 445 Y 350 θ 63.4349488146391 ok",
// "FILE: cross X 445 Y 350 θ=0", or both parts for All. No line break.
std::string textLine(const std::string& file, const Measurement& m);

// One JSON object holding the same texts and the numbers behind them.
std::string jsonLine(const std::string& file, const Measurement& m);

}  // namespace measure

#endif
