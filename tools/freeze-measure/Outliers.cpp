/*
 * Reduces measurements to plot points and marks those that lie outside the run's bands. A caller
 * makes a point with resultPoint, adds it to a ResultSpread, takes the bands from that and passes
 * them with the point to offFlags. Without limits the bands come from the points added so far, so
 * flags worked out earlier can be out of date once more points follow.
 */
#include "Outliers.h"

#include <algorithm>

#include "SvgPlot.h"

namespace measure {
namespace {

template <class Value>
Band spreadBand(const RunningMedian<Value>& values, double step) {
  Band band;
  if (values.size() == 0) return band;
  const double median = double(values.median());
  // `step` is the least half width: with a count median of 14 and a mad of 0 the band is 13..15;
  // with a mad of 2, half is about 8.9.
  const double half = std::max(kSpreadBand * kMadToSigma * values.mad(), step);
  band.hasLow = band.hasHigh = true;
  band.low = median - half;
  band.high = median + half;
  return band;
}

Band limitBand(const Limit& limit) {
  Band band;
  // An unset limit gives a band open at both ends, so no value lies outside it.
  if (!limit.set) return band;
  band.hasLow = limit.hasLow;
  band.hasHigh = limit.hasHigh;
  band.low = limit.low;
  band.high = limit.high;
  return band;
}

}  // namespace

ResultPoint resultPoint(const Measurement& m, double at) {
  ResultPoint p;
  p.at = at;
  p.counted = m.countedSpacers;
  p.count = m.count;
  p.located = m.locatedCross;
  p.found = m.locatedCross && crossFound(m.cross);
  p.X = m.cross.X;
  p.Y = m.cross.Y;
  p.hasTheta = p.found && !m.cross.upright;
  p.theta = p.hasTheta ? m.cross.theta : 0;
  return p;
}

void ResultSpread::add(const ResultPoint& p) {
  if (p.counted) count_.add(p.count);
  if (p.found) {
    X_.add(p.X);
    Y_.add(p.Y);
  }
  if (p.hasTheta) theta_.add(p.theta);
}

Bands ResultSpread::bands(const Limits& limits) const {
  Bands b;
  b.hasCount = count_.size() > 0;
  b.hasCross = X_.size() > 0;
  b.hasTheta = theta_.size() > 0;
  b.countMedian = double(count_.median());
  b.XMedian = double(X_.median());
  b.YMedian = double(Y_.median());
  b.thetaMedian = theta_.median();
  b.fromLimits = limits.any();
  if (b.fromLimits) {
    b.count = limitBand(limits.spacers);
    b.X = limitBand(limits.x);
    b.Y = limitBand(limits.y);
    b.theta = limitBand(limits.theta);
  } else {
    b.count = spreadBand(count_, kCountStep);
    b.X = spreadBand(X_, kPositionStep);
    b.Y = spreadBand(Y_, kPositionStep);
    b.theta = spreadBand(theta_, kThetaStep);
  }
  return b;
}

uint8_t offFlags(const ResultPoint& p, const Bands& b) {
  uint8_t off = 0;
  if (p.counted && !b.count.contains(p.count)) off |= kOffCount;
  // There is no position to test, but a count flag set above is kept: both together give 1 | 16 =
  // 17.
  if (p.located && !p.found) return off | kOffNotFound;
  if (p.found) {
    if (!b.X.contains(p.X)) off |= kOffX;
    if (!b.Y.contains(p.Y)) off |= kOffY;
  }
  if (p.hasTheta && !b.theta.contains(p.theta)) off |= kOffTheta;
  return off;
}

std::string bandText(const Band& band) {
  return (band.hasLow ? shortNumber(band.low) : "") + ".." + (band.hasHigh ? shortNumber(band.high) : "");
}

}  // namespace measure
