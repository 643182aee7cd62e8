// Running the station's measurements on a loaded frame, in place, as the two
// buttons run them on the frozen frame buffer.
#ifndef FREEZE_MEASURE_MEASURE_H
#define FREEZE_MEASURE_MEASURE_H

#include <cstdint>
#include <string>

#include "CrossLocate.h"
#include "FrameFile.h"

namespace measure {

enum class Command { Spacers, Cross, All };

// The command's word on the command line: "spacers", "cross" or "all".
const char* commandWord(Command command);

struct Measurement {
  bool countedSpacers = false;
  int32_t count = 0;
  std::string countText;  // what the count's message box shows

  bool locatedCross = false;
  CrossResult cross;
};

// Spacers first, then the cross, for All: the cross then reads the spacer
// marks, as it does when an operator clicks the buttons in that order.
Measurement measureFrame(Command command, Frame& frame);

// Its two steps, for a caller that looks at the frame between them: the
// count (for Spacers and All), then the cross (for Cross and All).
void countSpacersOf(Command command, Frame& frame, Measurement& m);
void locateCrossOf(Command command, Frame& frame, Measurement& m);

}  // namespace measure

#endif
