// Cost of one cross search through pixel access shaped like the capture
// control's: every ReadPixel asks for the capture size, bounds-checks and
// computes the bottom-up offset itself.
#include "CrossLocate.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class ControlLikePicture {
 public:
  ControlLikePicture() : bits_(static_cast<size_t>(kWidth) * kHeight * 3, 0) {}

  // The control asks the card on every call; out-of-line here so the
  // compiler cannot fold the question away.
  __attribute__((noinline)) int CaptureWidth() const {
    benchmark::DoNotOptimize(width_);
    return width_;
  }
  __attribute__((noinline)) int CaptureHeight() const {
    benchmark::DoNotOptimize(height_);
    return height_;
  }

  TCeyesColor ReadPixel(int x, int y) {
    const int w = CaptureWidth();
    const int h = CaptureHeight();
    TCeyesColor color;
    if (x < 0 || x >= w || y < 0 || y >= h) return color;
    const uint8_t* p = bits_.data() + (static_cast<size_t>(h - 1 - y) * w + x) * 3;
    color.Blue = p[0];
    color.Green = p[1];
    color.Red = p[2];
    return color;
  }

  void WritePixel(int x, int y, TCeyesColor color) {
    const int w = CaptureWidth();
    const int h = CaptureHeight();
    if (x < 0 || x >= w || y < 0 || y >= h) return;
    uint8_t* p = bits_.data() + (static_cast<size_t>(h - 1 - y) * w + x) * 3;
    p[0] = color.Blue;
    p[1] = color.Green;
    p[2] = color.Red;
  }

  void DrawImage() { benchmark::ClobberMemory(); }

  void Fill(int left, int top, int right, int bottom, uint8_t grey) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) {
        uint8_t* p = bits_.data() + (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 3;
        p[0] = p[1] = p[2] = grey;
      }
  }

  std::vector<uint8_t>& bits() { return bits_; }

 private:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  int width_ = kWidth;
  int height_ = kHeight;
  std::vector<uint8_t> bits_;
};

// A bright upright cross on dark grey, the picture the station normally sees.
void BM_CrossOnScene(benchmark::State& state) {
  ControlLikePicture scene;
  scene.Fill(0, 0, 639, 479, 60);
  scene.Fill(440, 280, 450, 420, 230);  // upright arm
  scene.Fill(380, 345, 510, 355, 230);  // cross bar
  const std::vector<uint8_t> pristine = scene.bits();
  ControlLikePicture picture;
  for (auto _ : state) {
    state.PauseTiming();
    picture.bits() = pristine;  // each click sees the frame without markers
    state.ResumeTiming();
    CrossResult r = LocateCross(picture);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CrossOnScene)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Nothing bright in the search area: both scans read every pixel, the
// worst case (136,052 reads).
void BM_CrossOnEmptyArea(benchmark::State& state) {
  ControlLikePicture picture;
  picture.Fill(0, 0, 639, 479, 60);
  for (auto _ : state) {
    CrossResult r = LocateCross(picture);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CrossOnEmptyArea)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
