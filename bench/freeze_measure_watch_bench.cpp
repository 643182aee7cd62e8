// freeze-measure's two claims to speed, each against its honest yardstick:
//  - watch keeps pace: the work done on every grabbed frame (copy, the
//    station's measurements, the line; with --report also the thumbnail)
//    against the NTSC frame period the card paces frames at;
//  - -j: the real tool over a batch of 1,000 saved pictures (files already
//    in the page cache, output to /dev/null) against the floor of a plain
//    read of the same files on the same number of threads, inside the bench
//    and as a process of its own.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatios.h"
#include "PlainRead.h"
#include "QuietRun.h"
#include "CEPCI32.h"
#include "Measure.h"
#include "Output.h"
#include "Report.h"
#include "StationCard.h"
#include "Thumbnail.h"
#include "Watch.h"
#include "cepci32/Scene.h"
#include "vcl/BmpFile.h"

namespace {

namespace fs = std::filesystem;
using namespace measure;

constexpr double kNtscPeriod = 1001.0 / 30000;
constexpr int kBatch = 1000;
// FREEZE_MEASURE_BENCH_TOOL names another build of the tool to time in the
// batch rows instead, so that two versions can be set against the same floor.
const std::string kTool = [] {
  const char* other = std::getenv("FREEZE_MEASURE_BENCH_TOOL");
  return other && *other ? std::string(other) : std::string(FREEZE_BINARY_DIR) + "/tools/freeze-measure";
}();

// ---------------------------------------------------------------------------
// watch: one frame's work

// What the loop does after a grab returns: the copy the measurement marks,
// the measurements, the line (not its write).
void WatchFrame(benchmark::State& state, bool withThumbnail) {
  Frame grabbed(kFrameBytes), frame(kFrameBytes);
  uint64_t number = 1;
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    cepci32::renderSceneFrame(1, number++, grabbed.data());
    state.ResumeTiming();
    frame = grabbed;
    const Measurement m = measureFrame(Command::All, frame);
    const std::string line = textLine(frameLabel(int64_t(number), 1234), m);
    bytes += line.size();
    if (withThumbnail) bytes += thumbnailPng(makeThumbnail(frame)).size();
    benchmark::DoNotOptimize(bytes);
  }
}
void BM_WatchFrame(benchmark::State& state) { WatchFrame(state, false); }
void BM_WatchFrameWithThumbnail(benchmark::State& state) { WatchFrame(state, true); }
BENCHMARK(BM_WatchFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WatchFrameWithThumbnail)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The simulated card's own share of a frame: an unpaced grab of the scene
// at the station's settings (rendered and written into the caller's frame),
// beside a plain write of the frame's bytes (its honest floor).
void BM_SceneRender(benchmark::State& state) {
  setenv("CEPCI32_PACING", "off", 1);
  std::string why;
  if (!openStationCard(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  Frame grabbed(kFrameBytes);
  for (auto _ : state) {
    ceGrabImage(grabbed.data());
    benchmark::DoNotOptimize(grabbed.data());
  }
  closeCard();
  unsetenv("CEPCI32_PACING");
}
BENCHMARK(BM_SceneRender)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FrameWriteFloor(benchmark::State& state) {
  Frame grabbed(kFrameBytes);
  uint8_t value = 0;
  for (auto _ : state) {
    std::memset(grabbed.data(), value++, grabbed.size());
    benchmark::DoNotOptimize(grabbed.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameWriteFloor)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The whole loop on the card unpaced: the grab (the scene rendered into the
// buffer) and the frame's work, so the card's own share shows too.
void BM_WatchLoopUnpacedCard(benchmark::State& state) {
  setenv("CEPCI32_PACING", "off", 1);
  std::string why;
  if (!openStationCard(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  Frame grabbed(kFrameBytes), frame(kFrameBytes);
  for (auto _ : state) {
    if (ceGrabImage(grabbed.data()) != 0) continue;
    frame = grabbed;
    benchmark::DoNotOptimize(measureFrame(Command::All, frame));
  }
  closeCard();
  unsetenv("CEPCI32_PACING");
}
BENCHMARK(BM_WatchLoopUnpacedCard)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// ---------------------------------------------------------------------------
// -j: a batch of saved pictures

struct Batch {
  fs::path dir;
  std::vector<std::string> files;
  Batch() {
    char pattern[] = "/tmp/freeze-measure-bench-XXXXXX";
    dir = mkdtemp(pattern);
    std::vector<uint8_t> file = NewBmpFile24(kFrameWidth, kFrameHeight);
    for (int i = 0; i < kBatch; ++i) {
      cepci32::renderSceneFrame(uint32_t(i % 50), uint64_t(i * 7), file.data() + kBmpHeaderSize);
      const fs::path path = dir / ("p" + std::to_string(i) + ".bmp");
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
      files.push_back(path.string());
    }
  }
  ~Batch() { fs::remove_all(dir); }
};

Batch& batch() {
  static Batch b;
  return b;
}

// The floor: each file read whole with one read(2), on `threads` threads
// taking the next file in turn, into a buffer each with room for the file
// (PlainRead.h). The buffers are faulted in once, before anything is
// timed, so the floor is the reading alone.
void BM_ReadFloor(benchmark::State& state) {
  const unsigned threads = unsigned(state.range(0));
  const std::vector<std::string>& files = batch().files;
  plain_read::ReadBuffers buffers;
  plain_read::readEachFile(files, threads, buffers);
  for (auto _ : state) benchmark::DoNotOptimize(plain_read::readEachFile(files, threads, buffers));
  state.counters["pictures/s"] = benchmark::Counter(double(files.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// `program` with `leading` arguments and then every file of the batch, run
// as a process a time; the tool and the floor as a process of its own.
void RunOnBatch(benchmark::State& state, const std::string& program, const std::vector<std::string>& leading) {
  std::vector<std::string> args{program};
  args.insert(args.end(), leading.begin(), leading.end());
  args.insert(args.end(), batch().files.begin(), batch().files.end());
  for (auto _ : state) {
    if (!quiet_run::runQuietly(args)) {
      state.SkipWithError((program + " failed on the batch").c_str());
      return;
    }
  }
  state.counters["pictures/s"] =
      benchmark::Counter(double(batch().files.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// The real tool, as an engineer runs it on the batch: `-j N all FILE...`.
void BM_ToolBatch(benchmark::State& state) { RunOnBatch(state, kTool, {"-j", std::to_string(state.range(0)), "all"}); }

// The floor started as the tool is: its start, its threads' start and its
// buffers' first faults are in it as they are in the tool.
void BM_ReadFloorProcess(benchmark::State& state) {
  RunOnBatch(state, FREEZE_MEASURE_READ_FLOOR_PATH, {std::to_string(state.range(0))});
}

unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

int main(int argc, char** argv) {
  const long n = long(cores());
  for (long threads : {1L, 4L, n}) {
    benchmark::RegisterBenchmark(("BM_ReadFloor/" + std::to_string(threads)).c_str(), BM_ReadFloor)
        ->Arg(threads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("BM_ToolBatch/" + std::to_string(threads)).c_str(), BM_ToolBatch)
        ->Arg(threads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("BM_ReadFloorProcess/" + std::to_string(threads)).c_str(), BM_ReadFloorProcess)
        ->Arg(threads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  batch();  // written once, before anything is timed; read once to warm the cache
  bench_ratios::MedianKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);

  std::printf("\nwatch keeps pace (NTSC frame period %.2f ms):\n", kNtscPeriod * 1e3);
  for (const char* name : {"BM_WatchFrame", "BM_WatchFrameWithThumbnail", "BM_WatchLoopUnpacedCard"}) {
    const double s = keeper.Seconds(name);
    if (s > 0)
      std::printf("  %-28s %7.3f ms a frame = %5.1f %% of the period (%.0f x headroom)\n", name, s * 1e3,
                  100 * s / kNtscPeriod, kNtscPeriod / s);
  }
  const double scene = keeper.Seconds("BM_SceneRender"), write = keeper.Seconds("BM_FrameWriteFloor");
  if (scene > 0 && write > 0)
    std::printf("  %-28s %7.3f ms a frame = %5.2f x a plain write of the frame (goal <= 0.1 ms)\n", "BM_SceneRender",
                scene * 1e3, scene / write);
  const double frame = keeper.Seconds("BM_WatchFrame");
  if (frame > 0) std::printf("  %-28s %7.3f ms a frame beside the source's own (goal <= 0.15 ms)\n", "watch all", frame * 1e3);
  std::printf("\n-j on %d saved pictures, against reading them (page cache warm):\n", kBatch);
  const double one = keeper.Seconds("BM_ToolBatch/1");
  for (long threads : {1L, 4L, n}) {
    const std::string t = std::to_string(threads);
    const double tool = keeper.Seconds("BM_ToolBatch/" + t);
    if (tool <= 0 || one <= 0) continue;
    std::printf("  -j %-3ld %8.0f pictures/s, %4.1f x -j 1\n", threads, kBatch / tool, one / tool);
    // Against the floor inside the bench and the floor as a process.
    for (const char* floorName : {"BM_ReadFloor", "BM_ReadFloorProcess"}) {
      const double floor = keeper.Seconds(std::string(floorName) + "/" + t);
      const double floorOne = keeper.Seconds(std::string(floorName) + "/1");
      if (floor <= 0 || floorOne <= 0) continue;
      if (threads == 1)
        std::printf("         %5.2f x %s's time on 1 thread (goal <= 1.2)\n", tool / floor, floorName);
      else
        std::printf("         %5.2f x %s's time on %ld threads; %.2f of its own %.1f x (goal >= 0.9)\n", tool / floor,
                    floorName, threads, (one / tool) / (floorOne / floor), floorOne / floor);
    }
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  return 0;
}
