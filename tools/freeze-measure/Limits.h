// The line's tolerances (--limit NAME=LOW..HIGH, --limits FILE) and the
// verdict they give a measured picture or frame: pass, or fail with the
// reasons ("spacers 25 > 24").
#ifndef FREEZE_MEASURE_LIMITS_H
#define FREEZE_MEASURE_LIMITS_H

#include <string>
#include <vector>

#include "Measure.h"

namespace measure {

// One result's allowed range; either end may be open. The ends keep the
// text they were given in, so a reason repeats the engineer's own figure.
struct Limit {
  bool set = false;
  bool hasLow = false, hasHigh = false;
  double low = 0, high = 0;
  std::string lowText, highText;
};

struct Limits {
  Limit spacers, x, y, theta;
  bool any() const { return spacers.set || x.set || y.set || theta.set; }
};

// "NAME=LOW..HIGH" with NAME spacers, x, y or theta and LOW or HIGH (not
// both) left out for an open end. A later limit of a name replaces an
// earlier one. On error returns false and says why.
bool addLimit(const std::string& text, Limits& limits, std::string& why);

// The lines of FILE, each as --limit takes it; empty lines and lines
// beginning with '#' are passed over. Errors name FILE:LINE.
bool addLimitsFile(const std::string& path, Limits& limits, std::string& why);

struct Verdict {
  bool pass = true;
  std::vector<std::string> reasons;  // one a limit not kept, in the order spacers, x, y, theta
};

// The cross counts as found when both its ends were found and a run was
// measured at each; only then do X, Y and θ mean a position.
bool crossFound(const CrossResult& r);

// Judges the results `m` holds against `limits`. A cross that was not found
// fails every X, Y and θ limit; an upright arm (no angle shown) is a
// vertical one, 90°.
Verdict judge(const Limits& limits, const Measurement& m);

// "pass", or "fail: spacers 25 > 24; x 472 > 471".
std::string verdictText(const Verdict& verdict);

}  // namespace measure

#endif
