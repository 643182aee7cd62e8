// Spacer count per frame on a typical frame and on the frames that drive the
// sweeps furthest, next to the floor: one plain read of the blue bytes of the
// marking region. The count works in place, so every iteration gets a fresh
// copy of its frame from a pool refilled with the timer paused.
#include "SpacerCount.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

using Frame = std::vector<uint8_t>;

void SetGrey(Frame& frame, int x, int y, int value) {
  uint8_t* pixel = &frame[(std::size_t(y) * kFrameWidth + x) * kFrameBytesPerPixel];
  pixel[0] = pixel[1] = pixel[2] = uint8_t(value);
}

// Grey 135 with +-3 noise and 40 dark 4 x 4 spots of about 50, one in each
// cell of an 8 x 5 grid over the scan region, jittered within the cell.
Frame TypicalFrame() {
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> noise(-3, 3);
  Frame frame(kFrameBytes);
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) SetGrey(frame, x, y, 135 + noise(random));

  std::uniform_int_distribution<int> jitter(0, 24);
  std::uniform_int_distribution<int> dark(45, 55);
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 8; ++column) {
      const int left = kSpacerScanLeft + 4 + column * 37 + jitter(random);
      const int bottom = kSpacerScanBottom + 4 + row * 61 + jitter(random);
      for (int y = bottom; y < bottom + 4; ++y)
        for (int x = left; x < left + 4; ++x) SetGrey(frame, x, y, dark(random));
    }
  }
  return frame;
}

// No block has contrast; the one spot's left sweep clears everything down to
// the first pixel and its upward sweep nearly everything up to the last.
Frame WhiteFrame() { return Frame(kFrameBytes, 255); }

// Black up to stored row 232 (whole blocks, so they stay black), grey above,
// and 40 grey specks in the black part: each lifts its block to a contrast,
// the block's black pixels turn white, and that spot's left sweep runs
// through the black to the first pixel of the data.
Frame BlackLowerPartFrame() {
  Frame frame(kFrameBytes, 150);
  const int blackRows = kSpacerMarkBottom + 17 * kSpacerBlockSize;  // rows 0..232
  std::memset(frame.data(), 0, std::size_t(blackRows) * kFrameRowBytes);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> blockColumn(0, kSpacerBlocksAcross - 1);
  std::uniform_int_distribution<int> blockRow(0, 16);
  for (int speck = 0; speck < 40; ++speck) {
    SetGrey(frame, kSpacerMarkLeft + blockColumn(random) * kSpacerBlockSize + 4,
            kSpacerMarkBottom + blockRow(random) * kSpacerBlockSize + 4, 150);
  }
  return frame;
}

// Fresh copies of one frame, handed out one per iteration; refilled all at
// once with the timer paused when used up, so no copy is timed.
class FramePool {
 public:
  FramePool(Frame original, std::size_t copies)
      : original_(std::move(original)), copies_(copies, original_), next_(0) {}

  uint8_t* Next(benchmark::State& state) {
    if (next_ == copies_.size()) {
      state.PauseTiming();
      for (Frame& copy : copies_) std::memcpy(copy.data(), original_.data(), original_.size());
      next_ = 0;
      state.ResumeTiming();
    }
    return copies_[next_++].data();
  }

 private:
  Frame original_;
  std::vector<Frame> copies_;
  std::size_t next_;
};

constexpr std::size_t kPoolSize = 32;

void CountOn(benchmark::State& state, Frame frame) {
  FramePool pool(std::move(frame), kPoolSize);
  for (auto _ : state) {
    uint8_t* copy = pool.Next(state);
    benchmark::DoNotOptimize(CountSpacers(copy));
    benchmark::ClobberMemory();
  }
}

void BM_CountTypical(benchmark::State& state) { CountOn(state, TypicalFrame()); }
void BM_CountWhiteAllOver(benchmark::State& state) { CountOn(state, WhiteFrame()); }
void BM_CountBlackLowerPart(benchmark::State& state) { CountOn(state, BlackLowerPartFrame()); }

// The floor: every blue byte of the 306 x 315 marking region read once, from
// the same rotation of copies so the caches are in the same state.
void BM_ReadMarkingRegion(benchmark::State& state) {
  FramePool pool(TypicalFrame(), kPoolSize);
  for (auto _ : state) {
    const uint8_t* frame = pool.Next(state);
    unsigned sum = 0;
    for (int y = kSpacerMarkBottom; y < kSpacerMarkBottom + kSpacerMarkHeight; ++y) {
      const uint8_t* blue =
          frame + (std::size_t(y) * kFrameWidth + kSpacerMarkLeft) * kFrameBytesPerPixel;
      for (int x = 0; x < kSpacerMarkWidth; ++x) sum += blue[x * kFrameBytesPerPixel];
    }
    benchmark::DoNotOptimize(sum);
  }
}

#define SPACER_BENCH(fn) \
  BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true)

SPACER_BENCH(BM_ReadMarkingRegion);
SPACER_BENCH(BM_CountTypical);
SPACER_BENCH(BM_CountWhiteAllOver);
SPACER_BENCH(BM_CountBlackLowerPart);

}  // namespace
