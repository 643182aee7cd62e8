// Which pictures of a run stand out: a result outside its band. The bands
// are the line's limits when they were given, else the data's own robust
// spread: the median ± a multiple of the median absolute deviation, which a
// few far values cannot widen.
#ifndef FREEZE_MEASURE_OUTLIERS_H
#define FREEZE_MEASURE_OUTLIERS_H

#include <cstdint>
#include <string>

#include "Limits.h"
#include "Measure.h"
#include "RunningMedian.h"

namespace measure {

// The data's band: median ± kSpreadBand robust standard deviations, each
// 1.4826 × MAD (the factor that makes it one standard deviation of normal
// data), and never narrower than one step of the measurement either side:
// a spacer, a pixel, a degree.
constexpr double kSpreadBand = 3.0;
constexpr double kMadToSigma = 1.4826;
constexpr double kCountStep = 1, kPositionStep = 1, kThetaStep = 1;

// One measured picture or frame reduced to the numbers the plots show.
struct ResultPoint {
  double at = 0;  // place on the plots' axis: the picture's number, or seconds
  bool counted = false;
  int32_t count = 0;
  bool located = false;  // the command located the cross
  bool found = false;    // ... and found it: only then do X, Y and θ mean anything
  int32_t X = 0, Y = 0;
  bool hasTheta = false;  // found, and the arm leaned, so the station showed an angle
  double theta = 0;
  uint8_t off = 0;  // kOff… flags against the run's bands
};

enum : uint8_t { kOffCount = 1, kOffX = 2, kOffY = 4, kOffTheta = 8, kOffNotFound = 16 };

ResultPoint resultPoint(const Measurement& m, double at);

// A closed range, either end possibly open.
struct Band {
  bool hasLow = false, hasHigh = false;
  double low = 0, high = 0;
  bool contains(double v) const { return (!hasLow || v >= low) && (!hasHigh || v <= high); }
};

struct Bands {
  bool fromLimits = false;
  Band count, X, Y, theta;
  // The medians (of the data also with limits), for the plots' dashed line
  // and the rows' "median" notes.
  double countMedian = 0, XMedian = 0, YMedian = 0, thetaMedian = 0;
  bool hasCount = false, hasCross = false, hasTheta = false;
};

class ResultSpread {
 public:
  void add(const ResultPoint& p);
  // The data's bands, or `limits` as bands when any is set.
  Bands bands(const Limits& limits) const;

 private:
  RunningMedian<int64_t> count_, X_, Y_;
  RunningMedian<double> theta_;
};

// The kOff… flags of the results of `p` outside their bands. A cross that
// was not found is kOffNotFound (with limits on the cross it fails them).
uint8_t offFlags(const ResultPoint& p, const Bands& bands);

// "13..15", "..24", "460.." for the page.
std::string bandText(const Band& band);

}  // namespace measure

#endif
