#include "FrameTally.h"

#include <cmath>

namespace measure {

void FrameTally::grabbed(double t, uint64_t sequence) {
  if (awayNow_) {
    away_ += t - awaySince_;
    awayNow_ = false;
  }
  if (haveLast_) {
    int64_t gap = 0;  // frames the source had between the two, taken or not
    if (sequence != 0 && lastSequence_ != 0) {
      // A source that starts its count again (rebuilt) has no gap to show.
      if (sequence > lastSequence_) gap = int64_t(sequence - lastSequence_) - 1;
    } else if (period_ > 0) {
      gap = std::llround((t - lastTime_) / period_) - 1;
    }
    if (gap > takenSinceLast_) missed_ += gap - takenSinceLast_;
  }
  haveLast_ = true;
  lastTime_ = t;
  lastSequence_ = sequence;
  takenSinceLast_ = 0;
  ++frames_;
}

void FrameTally::failed(double t, bool tookFrame) {
  ++failedGrabs_;
  if (tookFrame) ++takenSinceLast_;
  if (!awayNow_) {
    awayNow_ = true;
    awaySince_ = t;
  }
}

void FrameTally::finish(double t) {
  if (awayNow_) {
    away_ += t - awaySince_;
    awayNow_ = false;
  }
}

}  // namespace measure
