// Spacer count per frame, on a typical frame and on the frames that drive the
// sweeps furthest, next to the honest floor: the marking region's bytes read
// once in the widest vectors the machine runs (beside the same read in SSE2
// vectors), and the copy of the whole frame. When OpenCV is installed it runs
// side by side as a peer, single-threaded, on the same frames: a lean
// pipeline (blue channel, threshold, connected components) and a full one
// (grey, threshold, connected components with statistics).
//
// Before each call the frame is copied into one buffer, as a grab writes the
// frame buffer before a click, and only the call itself is timed: every side
// starts from the same cache state.
#include "SpacerCount.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "BenchRatios.h"

#include <immintrin.h>

#ifdef FREEZE_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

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

// Times `work` on a fresh copy of `original` per iteration; the copy is not
// timed.
void TimeOnFreshCopies(benchmark::State& state, const Frame& original,
                       const std::function<void(uint8_t*)>& work) {
  Frame buffer(original.size());
  for (auto _ : state) {
    std::memcpy(buffer.data(), original.data(), original.size());
    benchmark::ClobberMemory();
    const auto start = std::chrono::steady_clock::now();
    work(buffer.data());
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

const uint8_t* RegionRow(const uint8_t* frame, int y) {
  return frame + std::size_t(y) * kFrameRowBytes + std::size_t(kSpacerMarkLeft) * kFrameBytesPerPixel;
}

// The floor: every byte of the 306 x 315 marking region read once, in the
// widest vectors the machine runs, folded into one running maximum (one
// instruction a load, so the loads set the pace). A row's 918 bytes are whole
// vectors with the last one ending at the row's last byte, overlapping the
// one before it.
constexpr int kRegionRowBytes = kSpacerMarkWidth * kFrameBytesPerPixel;  // 918

// One body for each width, each built for its own width (a template would be
// built for the default target).
#define FREEZE_READ_REGION(Vector, Load, Max)                                  \
  {                                                                            \
    constexpr int kWidth = int(sizeof(Vector));                                \
    Vector a = Load(RegionRow(frame, kSpacerMarkBottom)), b = a;               \
    for (int y = kSpacerMarkBottom; y < kSpacerMarkBottom + kSpacerMarkHeight; ++y) { \
      const uint8_t* row = RegionRow(frame, y);                                \
      int i = 0;                                                               \
      for (; i + 2 * kWidth <= kRegionRowBytes; i += 2 * kWidth) {             \
        a = Max(a, Load(row + i));                                             \
        b = Max(b, Load(row + i + kWidth));                                    \
      }                                                                        \
      for (; i + kWidth <= kRegionRowBytes; i += kWidth) a = Max(a, Load(row + i)); \
      if (i < kRegionRowBytes) b = Max(b, Load(row + kRegionRowBytes - kWidth)); \
    }                                                                          \
    benchmark::DoNotOptimize(Max(a, b));                                       \
  }

#define FREEZE_LOAD128(p) _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
#define FREEZE_LOAD256(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
void ReadRegionSse2(uint8_t* frame) FREEZE_READ_REGION(__m128i, FREEZE_LOAD128, _mm_max_epu8)
__attribute__((target("avx2"))) void ReadRegionAvx2(uint8_t* frame)
    FREEZE_READ_REGION(__m256i, FREEZE_LOAD256, _mm256_max_epu8)
__attribute__((target("avx512f,avx512bw"))) void ReadRegionAvx512(uint8_t* frame)
    FREEZE_READ_REGION(__m512i, _mm512_loadu_si512, _mm512_max_epu8)

// What the white frame's count cannot do without: its sweeps change every
// pixel from the first to index 306582 (blue and green, or blue and red),
// nearly the whole frame; those bytes read and written back once in the
// widest vectors, with nothing tested, are the floor of that figure.
constexpr std::size_t kSweptBytes = std::size_t(306583) * kFrameBytesPerPixel;
#define FREEZE_REWRITE_SWEPT(Vector, Load, Store, And, Fill)                    \
  {                                                                            \
    constexpr std::size_t kWidth = sizeof(Vector);                             \
    const Vector keep = Fill(0x7f);                                            \
    std::size_t i = 0;                                                         \
    for (; i + kWidth <= kSweptBytes; i += kWidth) Store(frame + i, And(Load(frame + i), keep)); \
    for (; i < kSweptBytes; ++i) frame[i] &= 0x7f;                             \
  }
#define FREEZE_STORE128(p, v) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v)
#define FREEZE_STORE256(p, v) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v)
#define FREEZE_FILL128(b) _mm_set1_epi8(char(b))
#define FREEZE_FILL256(b) _mm256_set1_epi8(char(b))
#define FREEZE_FILL512(b) _mm512_set1_epi8(char(b))
void RewriteSweptSse2(uint8_t* frame)
    FREEZE_REWRITE_SWEPT(__m128i, FREEZE_LOAD128, FREEZE_STORE128, _mm_and_si128, FREEZE_FILL128)
__attribute__((target("avx2"))) void RewriteSweptAvx2(uint8_t* frame)
    FREEZE_REWRITE_SWEPT(__m256i, FREEZE_LOAD256, FREEZE_STORE256, _mm256_and_si256, FREEZE_FILL256)
__attribute__((target("avx512f,avx512bw"))) void RewriteSweptAvx512(uint8_t* frame)
    FREEZE_REWRITE_SWEPT(__m512i, _mm512_loadu_si512, _mm512_storeu_si512, _mm512_and_si512, FREEZE_FILL512)

void (*WidestRewriteSwept())(uint8_t*) {
  if (__builtin_cpu_supports("avx512bw")) return RewriteSweptAvx512;
  if (__builtin_cpu_supports("avx2")) return RewriteSweptAvx2;
  return RewriteSweptSse2;
}

// The widest read this machine runs, and its name in the figures.
std::pair<const char*, void (*)(uint8_t*)> WidestRegionRead() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw")) return {"AVX-512", ReadRegionAvx512};
  if (__builtin_cpu_supports("avx2")) return {"AVX2", ReadRegionAvx2};
  return {"SSE2", ReadRegionSse2};
}

#ifdef FREEZE_BENCH_OPENCV
// The marking region as OpenCV sees it, without a copy. Kept images are
// reused, as a station would keep them.
cv::Mat RegionOf(uint8_t* frame) {
  return cv::Mat(kSpacerMarkHeight, kSpacerMarkWidth, CV_8UC3,
                 frame + std::size_t(kSpacerMarkBottom) * kFrameRowBytes +
                     std::size_t(kSpacerMarkLeft) * kFrameBytesPerPixel,
                 kFrameRowBytes);
}

constexpr double kOpenCvThreshold = 100;

struct OpenCvImages {
  cv::Mat channel, binary, labels, stats, centroids;
};

void OpenCvLean(uint8_t* frame, OpenCvImages& m) {
  cv::extractChannel(RegionOf(frame), m.channel, 0);
  cv::threshold(m.channel, m.binary, kOpenCvThreshold, 255, cv::THRESH_BINARY_INV);
  benchmark::DoNotOptimize(cv::connectedComponents(m.binary, m.labels, 8, CV_32S));
}

void OpenCvFull(uint8_t* frame, OpenCvImages& m) {
  cv::cvtColor(RegionOf(frame), m.channel, cv::COLOR_BGR2GRAY);
  cv::threshold(m.channel, m.binary, kOpenCvThreshold, 255, cv::THRESH_BINARY_INV);
  benchmark::DoNotOptimize(
      cv::connectedComponentsWithStats(m.binary, m.labels, m.stats, m.centroids, 8, CV_32S));
}
#endif

void Register(const std::string& name, Frame frame, std::function<void(uint8_t*)> work) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [frame = std::move(frame), work = std::move(work)](benchmark::State& state) {
                                 TimeOnFreshCopies(state, frame, work);
                               })
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(0.05)
      ->Repetitions(15)
      // The fastest repetition beside the median: on a shared machine it
      // shows what the code costs when nothing else stood in its way.
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  const Frame typical = TypicalFrame();
  const std::pair<const char*, Frame> frames[] = {
      {"Typical", typical}, {"WhiteAllOver", WhiteFrame()}, {"BlackLowerPart", BlackLowerPartFrame()}};

  const auto [widest, readRegion] = WidestRegionRead();
  std::printf("Floor: the marking region read in %s vectors\n", widest);
  Register("FloorReadRegion", typical, readRegion);
  Register("FloorReadRegionSse2", typical, ReadRegionSse2);
  if (__builtin_cpu_supports("avx2")) Register("FloorReadRegionAvx2", typical, ReadRegionAvx2);
  Register("FloorRewriteSwept", frames[1].second, WidestRewriteSwept());
  Register("FloorCopyFrame", typical, [&typical](uint8_t* frame) {
    std::memcpy(frame, typical.data(), typical.size());
  });
  for (const auto& [name, frame] : frames)
    Register(std::string("Count") + name, frame,
             [](uint8_t* f) { benchmark::DoNotOptimize(CountSpacers(f)); });

  std::vector<bench_ratios::Ratio> ratios;
  for (const auto& [name, frame] : frames) {
    const std::string frameName = name;
    ratios.push_back({"Count" + frameName, "FloorReadRegion",
                      frameName == "Typical" ? "(goal <= 1.5)" : frameName == "WhiteAllOver" ? "(goal <= 5)" : "(goal <= 4)"});
  }
  ratios.push_back({"FloorReadRegionSse2", "FloorReadRegion", "(the same read in SSE2 vectors)"});
  ratios.push_back({"FloorReadRegionAvx2", "FloorReadRegion", "(the same read in AVX2 vectors)"});
  ratios.push_back({"CountTypical", "FloorCopyFrame", "(the copy a grab makes)"});
  ratios.push_back({"CountWhiteAllOver", "FloorRewriteSwept", "(the bytes its sweeps change, read and written once)"});
  ratios.push_back({"FloorRewriteSwept", "FloorReadRegion", "(what those bytes alone cost against the region's read)"});

#ifdef FREEZE_BENCH_OPENCV
  cv::setNumThreads(1);
  static OpenCvImages images;
  for (const auto& [name, frame] : frames) {
    Register(std::string("OpenCvLean") + name, frame, [](uint8_t* f) { OpenCvLean(f, images); });
    Register(std::string("OpenCvFull") + name, frame, [](uint8_t* f) { OpenCvFull(f, images); });
  }
  for (const auto& [name, frame] : frames) {
    ratios.push_back({std::string("OpenCvLean") + name, std::string("Count") + name,
                      "(OpenCV's time over ours; goal >= 3)"});
    ratios.push_back({std::string("OpenCvFull") + name, std::string("Count") + name, ""});
  }
#else
  std::printf("OpenCV not built in: no peer figures (install libopencv-dev and rebuild)\n");
#endif
  return bench_ratios::RunWithRatios(argc, argv, ratios);
}
