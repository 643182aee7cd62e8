#include "SceneRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Noise.h"
#include "VideoAdjust.h"
#include "cepci32/Scene.h"

namespace cepci32 {
namespace {

constexpr int kRowBytes = kSceneWidth * 3;
constexpr double kPi = 3.14159265358979323846;

// Each object's colour table, in colours_.
constexpr int kPanelColours = 0;
constexpr int kStripColoursFirst = 1;
constexpr int kFixtureColours = kStripColoursFirst + kStripSegments;
constexpr int kCrossColours = kFixtureColours + 1;
constexpr int kSpacerColoursFirst = kCrossColours + 1;

uint8_t clampLevel(int v) { return static_cast<uint8_t>(v < 1 ? 1 : v > 254 ? 254 : v); }

SceneColour grey(int level) { return {level, level, level}; }

// The same noise on all three channels, so grey stays exactly grey.
RunColours coloursOf(SceneColour c, const ColourStep& step) {
  RunColours colours{};
  for (int i = 0; i <= 2 * kNoiseAmplitude; ++i) {
    const int noise = i - kNoiseAmplitude;
    uint8_t pixel[3] = {clampLevel(c.blue + noise), clampLevel(c.green + noise), clampLevel(c.red + noise)};
    step.apply(pixel);
    for (int channel = 0; channel < 3; ++channel) colours.value[channel][i] = pixel[channel];
  }
  return colours;
}

}  // namespace

SceneRenderer::SceneRenderer(uint32_t seed)
    : seed_(seed), layout_(planScene(seed)), runs_(kSceneHeight), noise_(kSceneWidth), shifted_(kRowBytes) {}

void SceneRenderer::startFrame(uint64_t frame, const VideoSettings& settings) {
  noiseKey_ = frameNoiseKey(seed_, frame);
  shiftX_ = settings.horzCentre - kHorzCentreNeutral;
  shiftY_ = settings.vertCentre - kVertCentreNeutral;
  kernels_ = &sceneKernels();
  workOutColours(settings);
  layOutRuns(sceneMotion(seed_, frame));
}

void SceneRenderer::workOutColours(const VideoSettings& settings) {
  const std::array<int32_t, 4> wanted{{settings.brightness, settings.contrast, settings.hue, settings.saturation}};
  if (wanted == coloursFor_) return;
  const ColourStep step(settings);
  colours_.assign(size_t(kSpacerColoursFirst) + layout_.spacers.size(), RunColours{});
  colours_[kPanelColours] = coloursOf(grey(kPanelLevel), step);
  for (int i = 0; i < kStripSegments; ++i) colours_[kStripColoursFirst + i] = coloursOf(kStripColours[i], step);
  colours_[kFixtureColours] = coloursOf(kFixtureColour, step);
  colours_[kCrossColours] = coloursOf(grey(kCrossLevel), step);
  for (size_t i = 0; i < layout_.spacers.size(); ++i)
    colours_[kSpacerColoursFirst + i] = coloursOf(grey(layout_.spacers[i].level), step);
  // Blanking is grey, and the colour step keeps grey grey: one byte value.
  uint8_t blanking[3] = {kBlankingLevel, kBlankingLevel, kBlankingLevel};
  step.apply(blanking);
  blanking_ = blanking[0];
  coloursFor_ = wanted;
}

// Clipped to the picture, as a drawing would be.
void SceneRenderer::addRectangle(int left, int top, int right, int bottom, int colours) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, kSceneWidth - 1);
  bottom = std::min(bottom, kSceneHeight - 1);
  if (left > right) return;
  for (int y = top; y <= bottom; ++y) runs_[y].push_back({left, right - left + 1, colours});
}

// The cross is one colour, so columns left..right of row y that continue
// the row's last run of it lengthen that run: painting their union is
// painting both.
void SceneRenderer::addCrossColumns(int left, int right, int y) {
  left = std::max(left, 0);
  right = std::min(right, kSceneWidth - 1);
  if (left > right || y < 0 || y >= kSceneHeight) return;
  std::vector<Run>& row = runs_[y];
  if (!row.empty() && row.back().colours == kCrossColours && row.back().left + row.back().count == left)
    row.back().count += right - left + 1;
  else
    row.push_back({left, right - left + 1, kCrossColours});
}

void SceneRenderer::layOutRuns(const SceneMotion& motion) {
  for (std::vector<Run>& row : runs_) row.clear();
  const int dx = motion.driftX, dy = motion.driftY;
  const int segmentWidth = kSceneWidth / kStripSegments;
  for (int i = 0; i < kStripSegments; ++i)
    addRectangle(i * segmentWidth, 0, (i + 1) * segmentWidth - 1, kStripRows - 1, kStripColoursFirst + i);
  addRectangle(kFixtureLeft + dx, kFixtureTop + dy, kFixtureRight + dx, kFixtureBottom + dy, kFixtureColours);
  for (size_t i = 0; i < layout_.spacers.size(); ++i) {
    const PlannedSpacer& s = layout_.spacers[i];
    addRectangle(s.left + dx, s.top + dy, s.left + dx + s.size - 1, s.top + dy + s.size - 1,
                 kSpacerColoursFirst + int(i));
  }
  // The arm row by row and the bar column by column, each line offset by a
  // whole number of pixels: a leaning, hard-edged staircase.
  const int cx = kCrossCentreX + dx, cy = kCrossCentreY + dy;
  const double slope = std::tan(motion.leanDegrees * kPi / 180.0);
  for (int y = cy - kCrossArmHalfLength; y <= cy + kCrossArmHalfLength; ++y) {
    const int c = cx + static_cast<int>(std::lround((cy - y) * slope));
    addRectangle(c - kCrossHalfThickness, y, c + kCrossHalfThickness, y, kCrossColours);
  }
  // The bar's columns at one offset are drawn together: a lean of a degree
  // or less has three offsets.
  int stepLeft = cx - kCrossBarHalfLength, stepRow = 0;
  for (int x = stepLeft; x <= cx + kCrossBarHalfLength + 1; ++x) {
    const int r = cy + static_cast<int>(std::lround((x - cx) * slope));
    if (x == cx - kCrossBarHalfLength) stepRow = r;
    if (r == stepRow && x <= cx + kCrossBarHalfLength) continue;
    for (int y = stepRow - kCrossHalfThickness; y <= stepRow + kCrossHalfThickness; ++y)
      addCrossColumns(stepLeft, x - 1, y);
    stepLeft = x;
    stepRow = r;
  }
}

void SceneRenderer::writeRow(int y, uint8_t* row) {
  const int sourceY = y - shiftY_;
  if (sourceY < 0 || sourceY >= kSceneHeight) {
    std::memset(row, blanking_, kRowBytes);
    return;
  }
  uint8_t* const target = shiftX_ == 0 ? row : shifted_.data();
  const uint8_t* const noise = noise_.data();
  kernels_->noise(noiseKey_, uint32_t(sourceY) * kSceneWidth, kSceneWidth, noise_.data());
  kernels_->paint(noise, kSceneWidth, colours_[kPanelColours], target);
  for (const Run& run : runs_[sourceY])
    kernels_->paint(noise + run.left, run.count, colours_[run.colours], target + 3 * run.left);
  if (shiftX_ == 0) return;
  const int fromX = std::max(0, -shiftX_), toX = std::min(kSceneWidth, kSceneWidth - shiftX_);  // columns kept
  std::memset(row, blanking_, kRowBytes);
  if (toX > fromX) std::memcpy(row + 3 * (fromX + shiftX_), target + 3 * fromX, size_t(toX - fromX) * 3);
}

}  // namespace cepci32
