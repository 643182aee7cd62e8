// The station's live picture as the operator sees it: the real window,
// offscreen, on the scene and on a GStreamer source. For each it prints the
// frames grabbed and painted per second against the standard's rate, the
// frames the station let go by, the process's CPU time per second, and the
// time from a frame's arrival in the card library to its paint.
//
// A third round freezes the scene as a measurement does and prints what the
// frozen station costs: the preview loop goes on handing over cycles with no
// pause (each returns at once), so it keeps a core busy; each hand-over
// should allocate nothing and paint nothing.
//
//   liveview_bench            all rounds, each in a process of its own
//   liveview_bench SOURCE     one round on CEPCI32_SOURCE=SOURCE
//   liveview_bench frozen     the frozen round
//
// liveview_peer_bench runs a round beside a plain viewer: it sets
// FREEZE_BENCH_MEASURE_MS (the measured stretch) and FREEZE_BENCH_STAMP_FILE,
// where the round notes when the first grabbed frame has been painted.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "Tfreeze.h"
#include "cepci32/Testing.h"
#include "vcl/Forms.h"

// Every allocation of the process, counted: the frozen round reports them.
std::atomic<uint64_t> allocations{0};

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUpMs = 1000;    // window shown, pipeline settled
constexpr int kMeasureMs = 10000;  // the measured stretch, unless the environment sets it

int measureMs() {
  const char* set = std::getenv("FREEZE_BENCH_MEASURE_MS");
  return set && std::atoi(set) > 0 ? std::atoi(set) : kMeasureMs;
}
constexpr double kNtscRate = 30000.0 / 1001.0;

// CPU seconds of the process, or of the calling thread only.
double cpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What one round counts between the end of the warm-up and the close.
struct Tally {
  bool measuring = false;
  uint64_t grabs = 0;
  uint64_t missed = 0;  // frames the card had that no grab took (gaps in frame numbers)
  uint64_t paints = 0;  // paints that showed a frame not painted before
  uint64_t lastGrabbedNumber = 0;
  uint64_t lastPaintedNumber = 0;
  bool firstFramePainted = false;
  Clock::time_point lastArrival{};
  std::vector<double> arrivalToPaintMs;
};

// The steady clock is CLOCK_MONOTONIC here, which the peer's stamp uses too.
void stampFirstPaint(Clock::time_point at) {
  const char* path = std::getenv("FREEZE_BENCH_STAMP_FILE");
  if (!path) return;
  std::ofstream(path, std::ios::app)
      << "painted " << std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count() << "\n";
}

// Counts paints of the capture control after the paint has been done, so the
// time measured includes drawing the frame buffer.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(Tally& tally) : tally_(tally) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    watched->event(event);  // the control's own paint, delivered once here
    const auto paintedAt = Clock::now();
    if (!tally_.firstFramePainted && tally_.lastGrabbedNumber != 0) {
      tally_.firstFramePainted = true;
      stampFirstPaint(paintedAt);
    }
    if (tally_.measuring && tally_.lastGrabbedNumber != tally_.lastPaintedNumber) {
      ++tally_.paints;
      tally_.arrivalToPaintMs.push_back(
          std::chrono::duration<double, std::milli>(paintedAt - tally_.lastArrival).count());
    }
    tally_.lastPaintedNumber = tally_.lastGrabbedNumber;
    return true;
  }

 private:
  Tally& tally_;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// The scene, frozen after the warm-up as a click freezes it.
int runFrozen(int argc, char** argv) {
  setenv("CEPCI32_SOURCE", "scene", 1);
  setenv("CEPCI32_PACING", "on", 1);
  RegisterFreeze();
  TApplicationHost host(argc, argv);
  Tfreeze* form = nullptr;
  Application->CreateForm(&form);
  uint64_t paints = 0, grabs = 0;
  bool measuring = false;
  form->Ceyes1->OnReceiveImage = TNotifyEvent([&](TObject*) { grabs += measuring; });
  class Paints : public QObject {
   public:
    Paints(uint64_t& n, bool& on) : n_(n), on_(on) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint && on_) ++n_;
      return false;
    }
   private:
    uint64_t& n_;
    bool& on_;
  } paintCounter(paints, measuring);
  form->Ceyes1->Widget()->installEventFilter(&paintCounter);
  double cpuAtStart = 0;
  uint64_t allocationsAtStart = 0;
  Clock::time_point wallAtStart;
  QTimer::singleShot(kWarmUpMs, [&] {
    form->Ceyes1->StopPreview();
    QTimer::singleShot(200, [&] {  // the last repaint of the live picture done
      measuring = true;
      cpuAtStart = cpuSeconds();
      allocationsAtStart = allocations.load();
      wallAtStart = Clock::now();
    });
  });
  double cpu = 0, wall = 0;
  uint64_t allocated = 0;
  QTimer::singleShot(kWarmUpMs + 200 + kMeasureMs, [&] {
    cpu = cpuSeconds() - cpuAtStart;
    allocated = allocations.load() - allocationsAtStart;
    wall = std::chrono::duration<double>(Clock::now() - wallAtStart).count();
    measuring = false;
    form->Close();
  });
  Application->Run();
  form->Ceyes1->Widget()->removeEventFilter(&paintCounter);
  form->Ceyes1->OnReceiveImage.Clear();
  std::printf("frozen (scene, preview stopped as a measurement stops it)\n");
  std::printf("  CPU                %6.3f s/s (%.1f %% of one core)\n", cpu / wall, 100 * cpu / wall);
  std::printf("  allocations        %6.1f a second (the two timers of this round included)\n",
              double(allocated) / wall);
  std::printf("  grabs, paints      %llu, %llu\n", (unsigned long long)grabs, (unsigned long long)paints);
  std::fflush(stdout);
  return 0;
}

int runRound(int argc, char** argv, const char* source) {
  setenv("CEPCI32_SOURCE", source, 1);
  setenv("CEPCI32_PACING", "on", 1);
  Tally tally;
  double cpuAtStart = 0;
  Clock::time_point wallAtStart;
  RegisterFreeze();
  TApplicationHost host(argc, argv);
  Tfreeze* form = nullptr;
  Application->CreateForm(&form);
  form->Ceyes1->OnReceiveImage = TNotifyEvent([&](TObject*) {
    const uint64_t number = cepci32::currentFrameNumber();
    if (tally.measuring) {
      ++tally.grabs;
      if (tally.lastGrabbedNumber != 0 && number > tally.lastGrabbedNumber + 1)
        tally.missed += number - tally.lastGrabbedNumber - 1;
    }
    tally.lastGrabbedNumber = number;
    tally.lastArrival = cepci32::lastFrameArrival();
  });
  PaintCounter counter(tally);
  form->Ceyes1->Widget()->installEventFilter(&counter);
  // The main thread grabs (the copy into the frame buffer, and on the
  // scene the rendering too) and paints; a GStreamer source's elements run on
  // threads of their own, so on such a source the main thread's CPU is the
  // station's own share.
  double mainCpuAtStart = 0;
  QTimer::singleShot(kWarmUpMs, [&] {
    tally.measuring = true;
    cpuAtStart = cpuSeconds();
    mainCpuAtStart = cpuSeconds(RUSAGE_THREAD);
    wallAtStart = Clock::now();
  });
  double cpu = 0, mainCpu = 0, wall = 0;
  QTimer::singleShot(kWarmUpMs + measureMs(), [&] {
    cpu = cpuSeconds() - cpuAtStart;
    mainCpu = cpuSeconds(RUSAGE_THREAD) - mainCpuAtStart;
    wall = std::chrono::duration<double>(Clock::now() - wallAtStart).count();
    tally.measuring = false;
    form->Close();
  });
  Application->Run();
  form->Ceyes1->Widget()->removeEventFilter(&counter);
  form->Ceyes1->OnReceiveImage.Clear();

  const auto& lat = tally.arrivalToPaintMs;
  double mean = 0;
  for (double v : lat) mean += v;
  mean = lat.empty() ? 0 : mean / double(lat.size());
  std::printf("%s\n", source);
  std::printf("  standard rate      %6.2f frames/s\n", kNtscRate);
  std::printf("  grabbed            %6.2f frames/s (%llu in %.2f s)\n", double(tally.grabs) / wall,
              (unsigned long long)tally.grabs, wall);
  std::printf("  painted            %6.2f frames/s\n", double(tally.paints) / wall);
  std::printf("  let go by station  %6llu frames not grabbed, %llu grabbed but not painted\n",
              (unsigned long long)tally.missed,
              (unsigned long long)(tally.grabs > tally.paints ? tally.grabs - tally.paints : 0));
  std::printf("  CPU                %6.3f s/s (%.1f %% of one core)\n", cpu / wall, 100 * cpu / wall);
  std::printf("  of it main thread  %6.3f s/s (%.1f %% of one core: grab and paint)\n", mainCpu / wall,
              100 * mainCpu / wall);
  std::printf("  arrival to paint   mean %.2f ms, median %.2f, 95 %% %.2f, max %.2f\n", mean,
              percentile(lat, 0.5), percentile(lat, 0.95), percentile(lat, 1.0));
  std::fflush(stdout);
  return 0;
}

// Each round in its own process: the card and the application object are
// one per process, and a round should not pay for the other's start-up.
int runAll(const char* self) {
  const char* sources[] = {"scene", "gst:videotestsrc pattern=ball is-live=true", "frozen"};
  int status = 0;
  for (const char* source : sources) {
    const pid_t child = fork();
    if (child == 0) {
      execl(self, self, source, static_cast<char*>(nullptr));
      _exit(127);
    }
    int childStatus = 0;
    if (child < 0 || waitpid(child, &childStatus, 0) < 0 || !WIFEXITED(childStatus) ||
        WEXITSTATUS(childStatus) != 0)
      status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc < 2) return runAll(argv[0]);
  int qtArgc = 1;
  if (std::string(argv[1]) == "frozen") return runFrozen(qtArgc, argv);
  return runRound(qtArgc, argv, argv[1]);
}
