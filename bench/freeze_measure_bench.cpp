// freeze-measure `all` over 200 pictures saved as the station saves them,
// against the floor of reading the same files: `cat` of them to /dev/null,
// and a plain read of each into one page-aligned buffer. Whole processes are
// timed, start-up included, on one thread; the page cache is warm for all.
// Prints the medians and the ratios. The tool runs with -j 1: the figure is
// that of one thread.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cepci32/Scene.h"
#include "vcl/BmpFile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPictures = 200;
constexpr int kRounds = 9;

// Runs `argv` with standard output on /dev/null; returns the wall time in
// milliseconds, or a negative value when it did not exit with status 0.
double timeProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// Each file opened, read whole into one page-aligned buffer and closed.
double timePlainRead(const std::vector<std::string>& files) {
  static std::vector<uint8_t> storage(size_t(2) << 20);
  uint8_t* buffer = storage.data() + (4096 - reinterpret_cast<uintptr_t>(storage.data()) % 4096) % 4096;
  const size_t room = storage.size() - 4096;
  const auto start = Clock::now();
  size_t total = 0;
  for (const std::string& file : files) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n;
    while ((n = read(fd, buffer, room)) > 0) total += size_t(n);
    close(fd);
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return total > 0 ? ms : -1;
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

  std::vector<std::string> tool{FREEZE_MEASURE_PATH, "-j", "1", "all"}, cat{"cat"};
  tool.insert(tool.end(), files.begin(), files.end());
  cat.insert(cat.end(), files.begin(), files.end());
  timeProcess(cat);  // the files into the page cache
  std::vector<double> toolMs, catMs, readMs;
  bool ok = true;
  for (int round = 0; round < kRounds; ++round) {
    toolMs.push_back(timeProcess(tool));
    catMs.push_back(timeProcess(cat));
    readMs.push_back(timePlainRead(files));
    ok = ok && toolMs.back() > 0 && catMs.back() > 0 && readMs.back() > 0;
  }
  fs::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "freeze_measure_bench: a run failed\n");
    return 1;
  }

  const double t = median(toolMs), c = median(catMs), r = median(readMs);
  std::printf("freeze-measure all, %d saved pictures (640 x 480 BMP), median of %d interleaved rounds\n",
              kPictures, kRounds);
  std::printf("  freeze-measure -j 1 all  %8.1f ms  %6.0f us a picture\n", t, 1000 * t / kPictures);
  std::printf("  cat > /dev/null          %8.1f ms  %6.0f us a picture\n", c, 1000 * c / kPictures);
  std::printf("  plain read               %8.1f ms  %6.0f us a picture\n", r, 1000 * r / kPictures);
  // In the form the other benches close with.
  std::printf("\nRatios of medians:\n");
  std::printf("  %-34s %7.2f x %-28s %s\n", "freeze-measure -j 1 all", t / c, "cat > /dev/null", "goal <= 2 x");
  std::printf("  %-34s %7.2f x %-28s %s\n", "freeze-measure -j 1 all", t / r, "plain read", "");
  return 0;
}
