#include "SceneLayout.h"

#include <algorithm>
#include <numeric>

#include "Noise.h"
#include "cepci32/Scene.h"
#include "cepci32/SpacerRegion.h"

namespace cepci32 {
namespace {

// A small deterministic generator; std::mt19937's distributions are not
// guaranteed to give the same numbers on every standard library.
class SplitMix {
 public:
  explicit SplitMix(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t state_;
};

// Countable spacers sit on a grid of 16-pixel cells, at most 5 pixels big and
// shifted at most 3 pixels inside their cell, so neighbours always keep at
// least 8 pixels of panel between them. The grid keeps every spacer, at any
// drift, at least 6 pixels inside the count's scan region (X 20..320,
// Y 89..399 in picture coordinates).
constexpr int kCell = 16;
constexpr int kMaxSpacer = 5;
constexpr int kMaxJitter = kCell - kMaxSpacer - 8;  // 3
static_assert(kSpacerFrameRows == kSceneHeight, "the region is laid out for the scene's frame");
constexpr int kFieldLeft = kSpacerScanLeft + 6 + kDriftMaxX;
constexpr int kFieldTop = kSpacerScanPictureTop + 6 + kDriftMaxY;
constexpr int kFieldRight = kSpacerScanRight - 6 - kDriftMaxX;
constexpr int kFieldBottom = kSpacerScanPictureBottom - 6 - kDriftMaxY;
constexpr int kCellsAcross = (kFieldRight - kFieldLeft + 1 - (kMaxSpacer + kMaxJitter)) / kCell + 1;
constexpr int kCellsDown = (kFieldBottom - kFieldTop + 1 - (kMaxSpacer + kMaxJitter)) / kCell + 1;
static_assert(kFieldLeft + (kCellsAcross - 1) * kCell + kMaxJitter + kMaxSpacer - 1 <= kFieldRight, "");
static_assert(kFieldTop + (kCellsDown - 1) * kCell + kMaxJitter + kMaxSpacer - 1 <= kFieldBottom, "");

constexpr int kMinCountable = 12;
constexpr int kMaxCountable = 24;

// Non-countable spacers lie right of the marked area and above the cross
// search area (X 360..600, Y 60..200), where no measurement looks.
constexpr int kStrayLeft = 360, kStrayTop = 60, kStrayCellsAcross = 6, kStrayCellsDown = 3;
constexpr int kStrayCell = 40;
constexpr int kStrays = 3;

PlannedSpacer randomSpacer(SplitMix& random, int cellLeft, int cellTop, bool countable) {
  PlannedSpacer spacer;
  spacer.left = cellLeft + random.below(kMaxJitter + 1);
  spacer.top = cellTop + random.below(kMaxJitter + 1);
  spacer.size = 3 + random.below(kMaxSpacer - 3 + 1);
  spacer.level = kSpacerDarkest + random.below(kSpacerLightest - kSpacerDarkest + 1);
  spacer.countable = countable;
  return spacer;
}

std::vector<int> pickCells(SplitMix& random, int cells, int wanted) {
  std::vector<int> order(cells);
  std::iota(order.begin(), order.end(), 0);
  for (int i = 0; i < wanted; ++i) std::swap(order[i], order[i + random.below(cells - i)]);
  order.resize(wanted);
  std::sort(order.begin(), order.end());
  return order;
}

// A triangle wave over `period` frames between -amplitude and +amplitude.
double triangle(uint64_t t, uint64_t period) {
  const double phase = static_cast<double>(t % period) / static_cast<double>(period);
  return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
}

// The same wave in whole steps; integer arithmetic keeps it exact.
int triangleSteps(uint64_t t, uint64_t period, int amplitude) {
  const uint64_t s = t % period;
  const uint64_t v = s < period / 2 ? s : period - s;  // 0 .. period/2
  return static_cast<int>((v * 4 * amplitude + period / 2) / period) - amplitude;
}

constexpr uint64_t kDriftPeriodX = 360;  // frames: 12 s at NTSC
constexpr uint64_t kDriftPeriodY = 540;
constexpr uint64_t kLeanPeriod = 900;

}  // namespace

SceneLayout planScene(uint32_t seed) {
  SplitMix random(0xc0ffee00ull ^ (uint64_t(seed) << 20) ^ seed);
  SceneLayout layout;
  const int countable = kMinCountable + random.below(kMaxCountable - kMinCountable + 1);
  for (int cell : pickCells(random, kCellsAcross * kCellsDown, countable)) {
    const int cellLeft = kFieldLeft + (cell % kCellsAcross) * kCell;
    const int cellTop = kFieldTop + (cell / kCellsAcross) * kCell;
    layout.spacers.push_back(randomSpacer(random, cellLeft, cellTop, true));
  }
  for (int cell : pickCells(random, kStrayCellsAcross * kStrayCellsDown, kStrays)) {
    const int cellLeft = kStrayLeft + (cell % kStrayCellsAcross) * kStrayCell;
    const int cellTop = kStrayTop + (cell / kStrayCellsAcross) * kStrayCell;
    layout.spacers.push_back(randomSpacer(random, cellLeft, cellTop, false));
  }
  layout.countable = countable;
  return layout;
}

SceneMotion sceneMotion(uint32_t seed, uint64_t frame) {
  const uint32_t phase = finishHash(seed ^ 0xa511e9b3u);
  SceneMotion motion;
  motion.driftX = triangleSteps(frame + phase % kDriftPeriodX, kDriftPeriodX, kDriftMaxX);
  motion.driftY = triangleSteps(frame + (phase >> 10) % kDriftPeriodY, kDriftPeriodY, kDriftMaxY);
  motion.leanDegrees = kCrossMaxLeanDegrees * triangle(frame + (phase >> 20) % kLeanPeriod, kLeanPeriod);
  return motion;
}

}  // namespace cepci32
