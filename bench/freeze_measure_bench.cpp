// freeze-measure `all` over 2,000 distinct pictures saved as the station
// saves them, against the floor of reading the same files: one read() of
// each into a page-aligned buffer (opened and closed, as the tool must), and
// `cat` of them to /dev/null. The tool's whole process is timed, start-up
// included; the page cache is warm for all. Prints the medians and the
// ratios: the tool with -j 1 against the floor on one thread, and the tool's
// speed-up with -j N against the floor's own on N threads, each file read by
// one of N threads taking the next file in turn. The floor runs twice over:
// inside the bench, on buffers kept from round to round, and as a process of
// its own (freeze_measure_read_floor), started, timed and faulting in its
// buffers as the tool does, so that a speed-up no started program can reach
// is told from one the tool misses. Beside them, the tool's start alone
// (--version) against a process that does nothing (`true`).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PlainRead.h"
#include "QuietRun.h"
#include "cepci32/Scene.h"
#include "vcl/BmpFile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPictures = 2000;
constexpr unsigned kThreadCounts[] = {1, 2, 4, 8};
constexpr int kRounds = 9;

// Runs `args` quietly (QuietRun.h); returns the wall time in milliseconds,
// or a negative value when it did not exit with status 0.
double timeProcess(const std::vector<std::string>& args) {
  const auto start = Clock::now();
  const bool ok = quiet_run::runQuietly(args);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return ok ? ms : -1;
}

// The floor inside the bench, its buffers kept from round to round.
double timePlainRead(const std::vector<std::string>& files, unsigned threads) {
  static plain_read::ReadBuffers buffers;
  const auto start = Clock::now();
  const size_t total = plain_read::readEachFile(files, threads, buffers);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return total > 0 ? ms : -1;
}

double loadAverage() {
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  char pattern[] = "/tmp/freeze-measure-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;

  // Scene frames of several seeds, in the file layout of 儲存影像.
  std::vector<std::string> files;
  std::vector<uint8_t> file = NewBmpFile24(640, 480);
  for (int i = 0; i < kPictures; ++i) {
    cepci32::renderSceneFrame(uint32_t(1 + i % 17), uint64_t(i * 37), file.data() + kBmpHeaderSize);
    files.push_back((dir / ("bu-" + std::to_string(i) + ".bmp")).string());
    FILE* out = std::fopen(files.back().c_str(), "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
      std::perror(files.back().c_str());
      return 1;
    }
  }

  const auto toolOn = [&files](unsigned threads) {
    // FREEZE_MEASURE_BENCH_TOOL names another build of the tool to time in
    // its place, so that two versions can be set against the same floor.
    const char* other = std::getenv("FREEZE_MEASURE_BENCH_TOOL");
    std::vector<std::string> tool{other && *other ? other : FREEZE_MEASURE_PATH, "-j", std::to_string(threads), "all"};
    tool.insert(tool.end(), files.begin(), files.end());
    return tool;
  };
  const auto floorOn = [&files](unsigned threads) {
    std::vector<std::string> floor{FREEZE_MEASURE_READ_FLOOR_PATH, std::to_string(threads)};
    floor.insert(floor.end(), files.begin(), files.end());
    return floor;
  };
  std::vector<std::string> cat{"cat"};
  cat.insert(cat.end(), files.begin(), files.end());
  timeProcess(cat);  // the files into the page cache
  const double loadBefore = loadAverage();
  // Rounds interleave every side, so a change in the machine's load moves
  // them alike; index 0 of each is one thread.
  std::vector<std::vector<double>> toolMs(std::size(kThreadCounts)), readMs(std::size(kThreadCounts)),
      floorProcessMs(std::size(kThreadCounts));
  std::vector<double> catMs, startMs, trueMs;
  bool ok = true;
  // The tool's own start and end, against a process that does nothing: the
  // share of every run that no number of threads makes shorter.
  const auto startOnly = [](const std::vector<std::string>& args, std::vector<double>& ms) {
    std::vector<double> runs;
    for (int i = 0; i < 10; ++i) runs.push_back(timeProcess(args));
    ms.push_back(*std::min_element(runs.begin(), runs.end()));
  };
  for (int round = 0; round < kRounds; ++round) {
    startOnly({toolOn(1)[0], "--version"}, startMs);
    startOnly({"true"}, trueMs);
    ok = ok && startMs.back() > 0 && trueMs.back() > 0;
    for (size_t k = 0; k < std::size(kThreadCounts); ++k) {
      toolMs[k].push_back(timeProcess(toolOn(kThreadCounts[k])));
      readMs[k].push_back(timePlainRead(files, kThreadCounts[k]));
      floorProcessMs[k].push_back(timeProcess(floorOn(kThreadCounts[k])));
      ok = ok && toolMs[k].back() > 0 && readMs[k].back() > 0 && floorProcessMs[k].back() > 0;
    }
    catMs.push_back(timeProcess(cat));
    ok = ok && catMs.back() > 0;
  }
  fs::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "freeze_measure_bench: a run failed\n");
    return 1;
  }

  const double t = median(toolMs[0]), c = median(catMs), r = median(readMs[0]), p = median(floorProcessMs[0]);
  std::printf("freeze-measure all, %d distinct saved pictures (640 x 480 BMP), median of %d interleaved rounds,\n"
              "load average %.1f before and %.1f after\n",
              kPictures, kRounds, loadBefore, loadAverage());
  std::printf("  freeze-measure -j 1 all  %8.1f ms  %6.0f us a picture\n", t, 1000 * t / kPictures);
  std::printf("  one read() of each file  %8.1f ms  %6.0f us a picture\n", r, 1000 * r / kPictures);
  std::printf("  the same as a process    %8.1f ms  %6.0f us a picture\n", p, 1000 * p / kPictures);
  std::printf("  cat > /dev/null          %8.1f ms  %6.0f us a picture\n", c, 1000 * c / kPictures);
  std::printf("  freeze-measure --version %8.1f ms, true %.1f ms (each the fastest of 10 in a round)\n",
              median(startMs), median(trueMs));
  for (size_t k = 1; k < std::size(kThreadCounts); ++k)
    std::printf("  -j %u: freeze-measure %8.1f ms, read floor %8.1f ms, as a process %8.1f ms\n", kThreadCounts[k],
                median(toolMs[k]), median(readMs[k]), median(floorProcessMs[k]));
  // In the form the other benches close with.
  std::printf("\nRatios of medians:\n");
  std::printf("  %-34s %7.2f x %-28s %s\n", "freeze-measure -j 1 all", t / r, "one read() of each file",
              "(goal <= 1.2)");
  std::printf("  %-34s %7.2f x %-28s %s\n", "freeze-measure -j 1 all", t / p, "the same as a process", "");
  std::printf("  %-34s %7.2f x %-28s %s\n", "freeze-measure -j 1 all", t / c, "cat > /dev/null", "");
  std::printf("  %-34s %7.2f x %-28s %s\n", "freeze-measure --version", median(startMs) / median(trueMs),
              "true", "");
  // The tool's speed-up with -j N as a share of a floor's own speed-up on N.
  const auto share = [t](unsigned threads, double toolMsOnN, const char* floorName, double floorScaling) {
    const double toolScaling = t / toolMsOnN;
    char name[64], floor[64], note[64];
    std::snprintf(name, sizeof name, "freeze-measure -j %u speed-up", threads);
    std::snprintf(floor, sizeof floor, "%s on %u (%.2f x)", floorName, threads, floorScaling);
    std::snprintf(note, sizeof note, "(%.2f x; goal >= 0.9)", toolScaling);
    std::printf("  %-34s %7.2f x %-28s %s\n", name, toolScaling / floorScaling, floor, note);
  };
  for (size_t k = 1; k < std::size(kThreadCounts); ++k)
    share(kThreadCounts[k], median(toolMs[k]), "read floor's", r / median(readMs[k]));
  for (size_t k = 1; k < std::size(kThreadCounts); ++k)
    share(kThreadCounts[k], median(toolMs[k]), "floor process", p / median(floorProcessMs[k]));
  // The same figures taken in each round from its own times, then the
  // median of the rounds: a drift of the machine's memory traffic over the
  // bench's seconds then moves a round's tool and floor alike.
  const auto roundMedian = [&](auto figure) {
    std::vector<double> figures;
    for (int round = 0; round < kRounds; ++round) figures.push_back(figure(size_t(round)));
    return median(figures);
  };
  const auto roundShare = [&](size_t k, const std::vector<std::vector<double>>& floorMs) {
    return roundMedian([&](size_t i) { return (toolMs[0][i] / toolMs[k][i]) / (floorMs[0][i] / floorMs[k][i]); });
  };
  std::printf("  %-34s %s\n", "round by round:", "against the read floor, the floor process");
  std::printf("  %-34s %7.2f x, %.2f x\n", "  freeze-measure -j 1 all",
              roundMedian([&](size_t i) { return toolMs[0][i] / readMs[0][i]; }),
              roundMedian([&](size_t i) { return toolMs[0][i] / floorProcessMs[0][i]; }));
  for (size_t k = 1; k < std::size(kThreadCounts); ++k)
    std::printf("  %-34s %7.2f, %.2f\n", ("  -j " + std::to_string(kThreadCounts[k]) + " speed-up share").c_str(),
                roundShare(k, readMs), roundShare(k, floorProcessMs));
  // How near a started program can come to the floor inside the bench: the
  // floor process's own speed-up as a share of it.
  for (size_t k = 1; k < std::size(kThreadCounts); ++k) {
    const double processScaling = p / median(floorProcessMs[k]), floorScaling = r / median(readMs[k]);
    char name[64], floor[64];
    std::snprintf(name, sizeof name, "floor process -j %u speed-up", kThreadCounts[k]);
    std::snprintf(floor, sizeof floor, "read floor's on %u (%.2f x)", kThreadCounts[k], floorScaling);
    std::printf("  %-34s %7.2f x %-28s (%.2f x)\n", name, processScaling / floorScaling, floor, processScaling);
  }
  return 0;
}
