// The spacer count on frames of the scene gives the scene's countable
// spacers exactly, for many seeds and over the drift.
#include <gtest/gtest.h>

#include <vector>

#include "SpacerCount.h"
#include "cepci32/Scene.h"

namespace {

TEST(CardSpacerScene, CountEqualsTheCountableSpacers) {
  std::vector<uint8_t> frame(kFrameBytes);
  for (uint32_t seed = 0; seed < 60; ++seed) {
    for (uint64_t frameNumber : {uint64_t(1), uint64_t(137), uint64_t(290), uint64_t(1001)}) {
      cepci32::renderSceneFrame(seed, frameNumber, frame.data());
      const auto truth = cepci32::sceneTruth(seed, frameNumber);
      ASSERT_EQ(CountSpacers(frame.data()), truth.countableSpacers)
          << "seed " << seed << " frame " << frameNumber;
    }
  }
}

}  // namespace
