// Which pictures of a run stand out: a result farther from the run's median
// than a fixed tolerance.
#ifndef FREEZE_MEASURE_OUTLIERS_H
#define FREEZE_MEASURE_OUTLIERS_H

#include <cstdint>

#include "Measure.h"
#include "RunningMedian.h"

namespace measure {

// A spacer or two comes and goes with the threshold; more is a real change.
constexpr int64_t kCountTolerance = 2;
// The scene drifts by up to 3 columns and 2 rows; 5 pixels is beyond that.
constexpr int64_t kPositionTolerance = 5;
// The arm leans by about a degree either way; 2 degrees is a wrong end found.
constexpr double kThetaTolerance = 2.0;

// One measured picture or frame reduced to the numbers the plots show.
struct ResultPoint {
  double at = 0;  // place on the plots' axis: the picture's number, or seconds
  bool counted = false;
  int32_t count = 0;
  bool located = false;
  int32_t X = 0, Y = 0;
  bool hasTheta = false;  // the arm leaned, so the station showed an angle
  double theta = 0;
  uint8_t off = 0;  // OffCount | OffX | ... against the run's medians
};

enum : uint8_t { kOffCount = 1, kOffX = 2, kOffY = 4, kOffTheta = 8 };

ResultPoint resultPoint(const Measurement& m, double at);

struct Medians {
  int64_t count = 0, X = 0, Y = 0;
  double theta = 0;
  bool hasCount = false, hasCross = false, hasTheta = false;
};

class ResultMedians {
 public:
  void add(const ResultPoint& p);
  Medians medians() const;

 private:
  RunningMedian<int64_t> count_, X_, Y_;
  RunningMedian<double> theta_;
};

// The kOff… flags of the results of `p` beyond their tolerance.
uint8_t offFlags(const ResultPoint& p, const Medians& medians);

}  // namespace measure

#endif
