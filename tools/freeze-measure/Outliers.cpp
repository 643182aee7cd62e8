#include "Outliers.h"

#include <cmath>
#include <cstdlib>

namespace measure {

ResultPoint resultPoint(const Measurement& m, double at) {
  ResultPoint p;
  p.at = at;
  p.counted = m.countedSpacers;
  p.count = m.count;
  p.located = m.locatedCross;
  p.X = m.cross.X;
  p.Y = m.cross.Y;
  p.hasTheta = m.locatedCross && !m.cross.upright;
  p.theta = p.hasTheta ? m.cross.theta : 0;
  return p;
}

void ResultMedians::add(const ResultPoint& p) {
  if (p.counted) count_.add(p.count);
  if (p.located) {
    X_.add(p.X);
    Y_.add(p.Y);
  }
  if (p.hasTheta) theta_.add(p.theta);
}

Medians ResultMedians::medians() const {
  Medians m;
  m.hasCount = count_.size() > 0;
  m.hasCross = X_.size() > 0;
  m.hasTheta = theta_.size() > 0;
  m.count = count_.median();
  m.X = X_.median();
  m.Y = Y_.median();
  m.theta = theta_.median();
  return m;
}

uint8_t offFlags(const ResultPoint& p, const Medians& m) {
  uint8_t off = 0;
  if (p.counted && m.hasCount && std::llabs(p.count - m.count) > kCountTolerance) off |= kOffCount;
  if (p.located && m.hasCross) {
    if (std::llabs(p.X - m.X) > kPositionTolerance) off |= kOffX;
    if (std::llabs(p.Y - m.Y) > kPositionTolerance) off |= kOffY;
  }
  if (p.hasTheta && m.hasTheta && std::fabs(p.theta - m.theta) > kThetaTolerance) off |= kOffTheta;
  return off;
}

}  // namespace measure
