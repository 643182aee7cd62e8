// Cost of one unpaced grab of the scene at the station's size and at other
// sizes and formats, of the station's frame of the scene at each vector
// width the processor runs beside a plain write of its bytes, and of
// decoding a 640 x 480 picture file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "CEPCI32.h"
#include "FrameOutput.h"
#include "SceneKernels.h"
#include "SceneSource.h"
#include "cepci32/PictureFile.h"
#include "cepci32/Scene.h"

namespace {

// Goes through the card library's whole path, open to close, with only the grabs inside the timed
// loop. The environment is set before ceInit and overrides whatever the caller exported, so a
// pacing, source, failure or trace setting in the shell cannot shift the figure.
void grabScene(benchmark::State& state, uint16_t width, uint16_t height, int32_t format, int bpp) {
  setenv("CEPCI32_PACING", "off", 1);
  unsetenv("CEPCI32_SOURCE");
  unsetenv("CEPCI32_FAIL");
  unsetenv("CEPCI32_TRACE");
  if (ceInit() != 0) {
    state.SkipWithError("ceInit failed");
    return;
  }
  ceSetBCHS(50, 50, 50, 1);
  ceSetCaptureSize(width, height);
  ceSetImageFormat(format);
  // ceGrabImage is handed a pointer and no length, so `bpp` has to be the bytes a pixel takes in
  // `format`: 640 x 480 at 3 gives 921,600 bytes. A new size or format below needs its matching
  // count.
  std::vector<uint8_t> frame(size_t(width) * height * bpp);
  for (auto _ : state) {
    ceGrabImage(frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  ceExit();
  state.SetItemsProcessed(state.iterations());
}

void BM_GrabStation640x480x24(benchmark::State& s) { grabScene(s, 640, 480, 4, 3); }
void BM_Grab320x240x24(benchmark::State& s) { grabScene(s, 320, 240, 4, 3); }
void BM_Grab640x480x16(benchmark::State& s) { grabScene(s, 640, 480, 2, 2); }
void BM_Grab1024x1024x32(benchmark::State& s) { grabScene(s, 1024, 1024, 9, 4); }
BENCHMARK(BM_GrabStation640x480x24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grab320x240x24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grab640x480x16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grab1024x1024x32)->Unit(benchmark::kMillisecond);

void BM_RenderSceneFrame(benchmark::State& state) {
  std::vector<uint8_t> frame(640 * 480 * 3);
  uint64_t n = 0;
  // The frame number rises on each pass, from 1, so the passes ask for successive frames instead
  // of one frame repeated.
  for (auto _ : state) cepci32::renderSceneFrame(1, ++n, frame.data());
}
BENCHMARK(BM_RenderSceneFrame)->Unit(benchmark::kMillisecond);

constexpr size_t kStationFrameBytes = size_t(cepci32::kSceneWidth) * cepci32::kSceneHeight * 3;

// The scene written straight into a grab's buffer at the station's
// settings, as an unpaced grab does, on the kernels of one width.
void SceneFrameAtWidth(benchmark::State& state, int bits) {
  // The width set here outlasts this function, so it is chosen before the loop and put back after
  // it.
  cepci32::useSceneVectorWidth(bits);
  cepci32::SceneSource source(1);
  const cepci32::VideoSettings settings = cepci32::stationSettings();
  std::vector<uint8_t> frame(kStationFrameBytes);
  uint64_t n = 0;
  for (auto _ : state) {
    source.writeFrame(++n, settings, cepci32::kSceneWidth, cepci32::kSceneHeight, cepci32::kFormat24, true,
                      frame.data());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  // Back to the last width in the list, so a benchmark that runs later does not inherit `bits`.
  cepci32::useSceneVectorWidth(cepci32::sceneVectorWidthsRunHere().back());
}

// The floor: writing the frame's bytes and nothing else.
void BM_StationFrameWrite(benchmark::State& state) {
  std::vector<uint8_t> frame(kStationFrameBytes);
  uint8_t value = 0;
  for (auto _ : state) {
    // The byte changes on each pass and wraps from 255 to 0; the two calls after it keep the
    // compiler from dropping writes nobody reads.
    std::memset(frame.data(), value++, frame.size());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StationFrameWrite)->Unit(benchmark::kMillisecond);

void BM_DecodeBmp640x480(benchmark::State& state) {
  const uint32_t pixelBytes = 640 * 480 * 3;
  std::vector<uint8_t> file(54 + pixelBytes, 100);
  // Only the first 30 bytes are listed; the language sets the other 24 to zero.
  const uint8_t header[54] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                              0x80, 2, 0, 0, 0xe0, 1, 0, 0, 1, 0, 24, 0};
  std::copy(header, header + 54, file.begin());
  cepci32::Picture picture;
  std::string why;
  for (auto _ : state) {
    if (!cepci32::decodePicture(file.data(), file.size(), picture, why)) state.SkipWithError(why.c_str());
  }
}
BENCHMARK(BM_DecodeBmp640x480)->Unit(benchmark::kMillisecond);

}  // namespace

// The widths are known only at run time, so their benchmarks are registered here, before
// RunWithRatios runs them.
int main(int argc, char** argv) {
  std::vector<bench_ratios::Ratio> ratios;
  for (int bits : cepci32::sceneVectorWidthsRunHere()) {
    const std::string name = "BM_SceneFrameAtWidth/" + std::to_string(bits);
    // `bits` is captured by value because the benchmark runs after this loop has ended.
    benchmark::RegisterBenchmark(name.c_str(), [bits](benchmark::State& state) { SceneFrameAtWidth(state, bits); })
        ->Unit(benchmark::kMillisecond);
    // The figure must carry the registered name exactly: medians are looked up by it, and a ratio
    // without one is left out silently. A width of 0 is labelled "plain kernels", 256 would be
    // "256-bit kernels".
    ratios.push_back({name, "BM_StationFrameWrite",
                      (bits ? std::to_string(bits) + "-bit kernels" : std::string("plain kernels")) +
                          ", the scene alone; goal <= 0.1 ms a frame"});
  }
  ratios.push_back({"BM_GrabStation640x480x24", "BM_StationFrameWrite", "the whole unpaced grab"});
  return bench_ratios::RunWithRatios(argc, argv, ratios);
}
