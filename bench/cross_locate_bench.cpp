// Cost of one cross search ("十字定位"), through the real capture control on
// the real card library exactly as the window's click runs it (every
// ReadPixel asks the card for the capture size twice), on the scene's frame
// and on an empty search area, the worst case; next to the same search over
// a stand-in picture whose pixel access is shaped like the control's but
// inlined, and next to the floor of plain per-pixel reading: the frame's own
// inline pixel access over a frame in memory. The ratios close the run,
// with the real control's share of an NTSC frame period.
#include "CrossLocate.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchRatios.h"
#include "CEPCI32.h"
#include "FramePixels.h"
#include "Tfreeze.h"
#include "vcl/Forms.h"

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

// The floor the control is set against: the same search pixel by pixel over
// a frame in memory through the frame's own inline pixel access (the rules
// the control applies, with the size known instead of asked of the card).
struct InlinePicture {
  std::vector<uint8_t> bits = std::vector<uint8_t>(kFrameBytes, 60);
  FramePixels Pixels() { return FramePixels(bits.data(), bits.size()); }
  TCeyesColor ReadPixel(int x, int y) { return Pixels().ReadPixel(x, y); }
  void WritePixel(int x, int y, TCeyesColor color) { Pixels().WritePixel(x, y, color); }
  void DrawImage() { benchmark::ClobberMemory(); }
};

// freeze-measure's search: the same frame in memory, its rows searched a run
// at a time (FramePixels offers RunAt), in the widest way the processor runs.
struct RunPicture : InlinePicture {
  const uint8_t* RunAt(int firstX, int lastX, int y) { return Pixels().RunAt(firstX, lastX, y); }
};

template <class Picture>
void SearchEmptyArea(benchmark::State& state) {
  Picture picture;
  for (auto _ : state) {
    CrossResult r = LocateCross(picture);
    benchmark::DoNotOptimize(r);
  }
}
void BM_InlineCrossOnEmptyArea(benchmark::State& state) { SearchEmptyArea<InlinePicture>(state); }
void BM_RunsCrossOnEmptyArea(benchmark::State& state) { SearchEmptyArea<RunPicture>(state); }
BENCHMARK(BM_InlineCrossOnEmptyArea)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_RunsCrossOnEmptyArea)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The same rows through each way of looking at a run, alone.
void RunLookAtWidth(benchmark::State& state, int width) {
  if (!cross::RunWidthRunsHere(width)) {
    state.SkipWithError("this processor does not run that width");
    return;
  }
  RunPicture picture;
  const FramePixels pixels = picture.Pixels();
  for (auto _ : state) {
    int32_t found = 0;
    for (int y = cross::kTopScanFirstRow; y <= cross::kTopScanLastRow; ++y)
      found += cross::FirstBrightInRunAtWidth(width, pixels.RunAt(cross::kFirstColumn, cross::kLastColumn, y),
                                              cross::kLastColumn - cross::kFirstColumn + 1);
    for (int y = cross::kBottomScanFirstRow; y >= cross::kBottomScanLastRow; --y)
      found += cross::FirstBrightInRunAtWidth(width, pixels.RunAt(cross::kFirstColumn, cross::kLastColumn, y),
                                              cross::kLastColumn - cross::kFirstColumn + 1);
    benchmark::DoNotOptimize(found);
  }
}
void BM_RunLookSixteen(benchmark::State& state) { RunLookAtWidth(state, 16); }
void BM_RunLookSixtyFour(benchmark::State& state) { RunLookAtWidth(state, 64); }
BENCHMARK(BM_RunLookSixteen)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_RunLookSixtyFour)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The station's window with its capture control on the card library,
// unpaced, shown offscreen; made on first use, closed at the end of main.
std::unique_ptr<TApplicationHost> host;
Tfreeze* station = nullptr;

Tfreeze& Station() {
  if (station) return *station;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("CEPCI32_PACING", "off", 1);
  unsetenv("CEPCI32_SOURCE");
  unsetenv("CEPCI32_TRACE");
  unsetenv("CEPCI32_FAIL");
  static int argc = 1;
  static char name[] = "cross_locate_bench";
  static char* argv[] = {name, nullptr};
  RegisterFreeze();
  host = std::make_unique<TApplicationHost>(argc, argv);
  Application->CreateForm(&station);
  station->Show();
  station->Ceyes1->StopPreview();  // as the click does first
  return *station;
}

// Each click on a fresh copy of `frame` in the control's frame buffer (the
// copy untimed), as after a grab.
void CrossThroughControl(benchmark::State& state, const std::vector<uint8_t>& frame) {
  TCeyes& eyes = *Station().Ceyes1;
  for (auto _ : state) {
    std::memcpy(eyes.ImageBits, frame.data(), frame.size());
    const auto start = std::chrono::steady_clock::now();
    CrossResult r = LocateCross(eyes);
    benchmark::DoNotOptimize(r);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_ControlCrossOnScene(benchmark::State& state) {
  TCeyes& eyes = *Station().Ceyes1;
  if (!eyes.GrabImage()) {
    state.SkipWithError("the card gave no frame");
    return;
  }
  CrossThroughControl(state, std::vector<uint8_t>(eyes.ImageBits, eyes.ImageBits + eyes.ImageSize()));
}
BENCHMARK(BM_ControlCrossOnScene)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_ControlCrossOnEmptyArea(benchmark::State& state) {
  CrossThroughControl(state, std::vector<uint8_t>(size_t(Station().Ceyes1->ImageSize()), 60));
}
BENCHMARK(BM_ControlCrossOnEmptyArea)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The calls alone: the card's two size answers for each of the 136,052 reads
// of an empty search area, through the shared library as the control asks
// them, with nothing else done. However lean the control's own part, its
// search cannot cost less than this.
void BM_CardAnswersAlone(benchmark::State& state) {
  Station();  // the card open, as the control has it
  constexpr int kReadsOnEmptyArea = (cross::kTopScanLastRow - cross::kTopScanFirstRow + 1 +
                                     cross::kBottomScanFirstRow - cross::kBottomScanLastRow + 1) *
                                    (cross::kLastColumn - cross::kFirstColumn + 1);
  for (auto _ : state) {
    unsigned sum = 0;
    for (int read = 0; read < kReadsOnEmptyArea; ++read) {
      uint16_t width, height, width2, height2;
      ceGetCaptureSize(&width, &height);
      ceGetCaptureSize(&width2, &height2);
      sum += width + height2;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_CardAnswersAlone)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// One NTSC frame period, 1001 / 30000 s, as a benchmark of known time so the
// ratio to it reads as the share of a period.
void BM_NtscFramePeriod(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(1001.0 / 30000.0);
}
BENCHMARK(BM_NtscFramePeriod)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  const int status = bench_ratios::RunWithRatios(
      argc, argv,
      {{"BM_ControlCrossOnEmptyArea", "BM_InlineCrossOnEmptyArea", "(through the control and card; goal <= 1.5)"},
       {"BM_ControlCrossOnEmptyArea", "BM_CrossOnEmptyArea", "(against a picture asking out of line for its size)"},
       {"BM_CardAnswersAlone", "BM_InlineCrossOnEmptyArea", "(the card's two answers a read alone, no pixel read)"},
       {"BM_ControlCrossOnEmptyArea", "BM_CardAnswersAlone", "(the control over those calls alone)"},
       {"BM_ControlCrossOnScene", "BM_CrossOnScene", ""},
       {"BM_RunsCrossOnEmptyArea", "BM_InlineCrossOnEmptyArea", "(freeze-measure's search a run of a row at a time)"},
       {"BM_RunLookSixtyFour", "BM_RunLookSixteen", "(the rows alone, 64 pixels a step against 16)"},
       {"BM_ControlCrossOnEmptyArea", "BM_NtscFramePeriod", "(share of a frame period; goal <= 1 ms)"},
       {"BM_ControlCrossOnScene", "BM_NtscFramePeriod", ""}});
  host.reset();  // the window, its control and the card go before the statics
  return status;
}
