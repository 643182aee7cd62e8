// The cross search on frames of the simulated card's scene agrees with the
// scene's own record of where the cross is and how far it leans.
#include "CrossLocate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "cepci32/Scene.h"
#include "cross_picture.h"

namespace {

// How close the search can be, and why:
// - Y is the halved sum of the two end rows, so it loses up to half a row;
//   X is the halved sum of two run centres, each itself a halved sum of a
//   run's first and last column, and the leaning arm is a staircase of
//   whole-pixel rows. One pixel covers both.
constexpr double kCentreTolerancePixels = 1.0;
// - The lean is seen as the column difference of the run centres on the two
//   measuring rows, 120 rows apart. Each centre sits on the staircase up to
//   half a pixel off the true line, so the difference can be a pixel off:
//   atan(1/120) = 0.48 degrees. q is then the truncated whole quotient of
//   the 140 rows between the end rows over that difference, so an arm of
//   this scene (at most a degree of lean) shows either as upright or as one
//   of the few angles of whole quotients; truncation and the 140/120 ratio
//   of end rows to measuring rows add up to about 0.1 degree more.
constexpr double kLeanToleranceDegrees = 0.6;

TEST(CrossScene, CentreAndLeanMatchTheSceneTruth) {
  const uint32_t seeds[] = {1, 7, 2024, 0xC0FFEEu};
  const uint64_t frames[] = {0, 1, 13, 90, 357, 1001, 4321, 99999};
  int upright = 0;
  int leaning = 0;
  for (uint32_t seed : seeds) {
    for (uint64_t frame : frames) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " frame " << frame);
      CrossPicture picture;
      cepci32::renderSceneFrame(seed, frame, picture.bits());
      const cepci32::SceneTruth truth = cepci32::sceneTruth(seed, frame);

      const CrossResult r = LocateCross(picture);
      EXPECT_NEAR(r.X, truth.crossCentreX, kCentreTolerancePixels);
      EXPECT_NEAR(r.Y, truth.crossCentreY, kCentreTolerancePixels);

      // theta is the inclination from the rightward horizontal, so a top
      // leaning to the right shows below 90 degrees.
      const double measuredLean = r.upright ? 0.0 : 90.0 - r.theta;
      EXPECT_NEAR(measuredLean, truth.crossLeanDegrees, kLeanToleranceDegrees)
          << "q " << r.q << " theta " << r.thetaText;
      (r.upright ? upright : leaning)++;
    }
  }
  // The sample must exercise both outcomes, or the lean check proves little.
  EXPECT_GT(upright, 0);
  EXPECT_GT(leaning, 0);
}

}  // namespace
