// A camera stream's frame numbers from its frame ids, as its buffers come:
// in order, with frames that never came, across the 16-bit wrap, with a
// late frame finished after newer ones, with frames whose id was lost, and
// from a camera that restarted its count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CameraFrameNumbers.h"

using cepci32::CameraFrameNumbers;

namespace {

constexpr uint64_t kLate = 0;  // in `numbers`: take() numbers nothing

struct Case {
  const char* what;
  uint64_t framesBefore;
  std::vector<uint64_t> ids;
  std::vector<uint64_t> numbers;
};

TEST(CameraFrameNumbers, NumbersEachFrameTheCameraSentOnce) {
  const std::vector<Case> cases = {
      {"in order, after an earlier stream's frames", 40, {7, 8, 9}, {41, 42, 43}},
      {"frames that never came", 0, {1, 2, 5, 6}, {1, 2, 5, 6}},
      {"the 16-bit wrap", 0, {65534, 65535, 1, 2}, {1, 2, 3, 4}},
      {"frames that never came across the wrap", 0, {65533, 2}, {1, 5}},
      // Frame 113 waited for its packets while 114..128 were finished: it
      // was counted in the jump from 112, and counts nothing again.
      {"a late frame", 0, {112, 128, 113, 130}, {1, 17, kLate, 19}},
      {"a late frame across the wrap", 0, {65530, 3, 65534, 4}, {1, 9, kLate, 10}},
      {"the same id twice", 0, {5, 5, 6}, {1, kLate, 2}},
      // A frame the stream gave up on without learning its id; the jump
      // past it counts it.
      {"a frame without an id", 0, {65530, 0, 3}, {1, kLate, 9}},
      {"a first frame without an id", 0, {0, 7, 8}, {kLate, 1, 2}},
      {"a camera that restarted its count", 0, {500, 501, 1, 2}, {1, 2, 3, 4}},
      {"an implausible jump forward", 0, {10, 5000, 5001}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraFrameNumbers numbers;
    numbers.startAt(c.framesBefore);
    std::vector<uint64_t> got;
    for (uint64_t id : c.ids) {
      uint64_t number = 0;
      got.push_back(numbers.take(id, number) ? number : kLate);
    }
    EXPECT_EQ(got, c.numbers);
  }
}

// A new stream numbers on from the frames before it, whatever ids its
// camera starts at.
TEST(CameraFrameNumbers, ANewStreamStartsItsIdsAfresh) {
  CameraFrameNumbers numbers;
  numbers.startAt(0);
  uint64_t number = 0;
  ASSERT_TRUE(numbers.take(300, number));
  ASSERT_TRUE(numbers.take(301, number));
  numbers.startAt(number);
  ASSERT_TRUE(numbers.take(299, number));
  EXPECT_EQ(number, 3u);
}

}  // namespace
