// The station's live view beside a plain viewer of the same picture, both
// on one private X server (Xvfb) at the same time, so a busy machine slows
// both alike. The station is the program the operator runs, `freeze`, as a
// desktop start makes it (drive d: mapped under a private data folder) on
// the simulated card, paced at the video standard's rate. The viewer is
//   gst-launch-1.0 videotestsrc is-live=true ! video/x-raw,width=640,
//     height=480,framerate=30000/1001 ! videoconvert ! ximagesink
// (with pattern=ball beside the station on that GStreamer source). For each
// pair it takes the whole process's CPU (every thread) over the same
// stretch, the peak resident memory, and the time from the start of each
// process to its first painted frame, which a preloaded shim stamps in both
// (libfirst_put_stamp.so: the first picture put to the X server, in the
// station the first after its first grab); it closes with the medians'
// ratios. The start-up row also takes a dozen start-ups alone after the
// measured pairs (both started together, ended once both have painted).
//
//   liveview_peer_bench [PAIRS [SOURCE]]   PAIRS a source, 3 unless given;
//                                          SOURCE scene or ball, both unless given
//
// FREEZE_BENCH_STATION names another build's freeze, so the code as it was
// can be measured the same way; FREEZE_BENCH_STARTUPS sets how many
// start-ups alone a source takes (12).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kWarmUpMs = 2000;  // both windows up and settled
constexpr int kSceneMeasureMs = 30000;  // the memory figure is for 30 s live on the scene
constexpr int kGstMeasureMs = 10000;
constexpr int kEndGraceMs = 10000;  // SIGTERM closes the window; past this the process is killed
// Start-ups alone after the measured pairs of a source, for the start-up
// row's median: one start is a few tens of milliseconds on a shared machine
// whose load changes from one to the next. FREEZE_BENCH_STARTUPS takes more
// (or fewer) where a change of a few milliseconds is to be told from that.
int startupPairs() {
  const char* wanted = std::getenv("FREEZE_BENCH_STARTUPS");
  const int count = wanted ? std::atoi(wanted) : 0;
  return count > 0 ? count : 12;
}

const std::string kBinaryDir = FREEZE_BINARY_DIR;
const std::string kStation = std::getenv("FREEZE_BENCH_STATION") ? std::getenv("FREEZE_BENCH_STATION")
                                                                  : kBinaryDir + "/inspect/freeze";
const std::string kStampShim = kBinaryDir + "/bench/libfirst_put_stamp.so";
const char* kPeerCaps = "video/x-raw,width=640,height=480,framerate=30000/1001";

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  in >> one >> five >> fifteen;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
  return text;
}

// CPU time so far of `pid`'s threads, in seconds, from the scheduler's own
// nanosecond counts (the tick-based counts are too coarse for a few per cent
// of a core over seconds): all of them, and the main thread alone (in the
// station the grab, the paint and the hand-over; in the viewer its bus loop,
// the picture being made and put on its streaming thread).
struct CpuSeconds {
  double all = 0, main = 0;
  CpuSeconds operator-(const CpuSeconds& o) const { return {all - o.all, main - o.main}; }
};

CpuSeconds processCpuSeconds(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(dir.c_str());
  if (!tasks) return {};
  long long ns = 0, mainNs = 0;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream stat(dir + "/" + task->d_name + "/schedstat");
    long long running = 0;
    if (!(stat >> running)) continue;
    ns += running;
    if (std::to_string(pid) == task->d_name) mainNs = running;
  }
  closedir(tasks);
  return {double(ns) / 1e9, double(mainNs) / 1e9};
}

// A child with `extra` added to the environment, its output sent to the file
// `output` (or /dev/null). The caller's own card and station settings (a trace, injected
// faults, a results log, a mapped drive) are left out: both children run as
// the bench sets them.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra,
            const std::string& output = "/dev/null") {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string setting = *e;
    if (setting.rfind("CEPCI32_", 0) != 0 && setting.rfind("FREEZE_", 0) != 0) env.push_back(setting);
  }
  for (const std::string& setting : extra) {
    const std::string name = setting.substr(0, setting.find('=') + 1);
    env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& s) { return s.rfind(name, 0) == 0; }),
              env.end());
    env.push_back(setting);
  }
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// A private X server; its display number comes back through a pipe.
struct XServer {
  pid_t pid = -1;
  std::string display;
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buffer[16] = {};
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (n <= 0) return false;
    display = ":" + std::string(buffer, size_t(n));
    while (!display.empty() && (display.back() == '\n')) display.pop_back();
    return true;
  }
  ~XServer() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

struct Figures {
  double cpuShare = 0;    // of one core over the measured stretch
  double mainShare = 0;   // the same, the main thread alone
  double peakMb = 0;      // resident, the whole run
  double startupMs = -1;  // process start to first painted frame; < 0 when none came
  bool ranThrough = false;  // still running when the stretch ended
  std::string ending;       // how it ended, when it ended before
  std::string output;       // the file its output went to
};

double firstStampMs(const std::string& path, long long startedNs) {
  std::ifstream in(path);
  std::string word;
  long long ns = 0;
  if (!(in >> word >> ns) || word != "painted") return -1;
  return double(ns - startedNs) / 1e6;
}

bool hasStamp(const std::string& path) { return firstStampMs(path, 0) >= 0; }

// Waits up to `ms` for a child to end, then kills it; its usage comes back.
void waitBounded(pid_t pid, int ms, rusage& usage) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Ends a child with SIGTERM (the station closes its window on it) and takes
// its peak memory.
void endChild(pid_t pid, Figures& figures) {
  int status = 0;
  rusage usage{};
  figures.ranThrough = wait4(pid, &status, WNOHANG, &usage) == 0;
  if (!figures.ranThrough) {
    figures.ending = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                         : "exit status " + std::to_string(WEXITSTATUS(status));
  } else {
    kill(pid, SIGTERM);
    waitBounded(pid, kEndGraceMs, usage);
  }
  figures.peakMb = double(usage.ru_maxrss) / 1024;
}

// The home of both programs for the whole run: a private temporary folder,
// removed at the end, so a run writes nothing in the user's. GStreamer keeps
// its plugin registry there; it is built once before the first pair, as a
// user's first start has built it, or the station's first start in each
// pair would pay for scanning every plugin (a quarter of a second, and the
// scanner's memory) and the viewer's never.
struct PrivateHome {
  std::filesystem::path folder;
  std::vector<std::string> settings;

  bool make() {
    std::string name = (std::filesystem::temp_directory_path() / "liveview-peer-XXXXXX").string();
    if (!mkdtemp(name.data())) return false;
    folder = name;
    const std::string home = (folder / "home").string();
    std::error_code error;
    std::filesystem::create_directories(home, error);
    if (error) return false;
    settings = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CONFIG_HOME=" + home + "/.config",
                "XDG_CACHE_HOME=" + home + "/.cache"};
    rusage usage{};
    waitBounded(spawn({"/usr/bin/gst-inspect-1.0", "coreelements"}, settings), 120000, usage);
    return true;
  }
  ~PrivateHome() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

struct Pair {
  Figures station, peer;
};

std::vector<std::string> with(std::vector<std::string> settings, const std::vector<std::string>& more) {
  settings.insert(settings.end(), more.begin(), more.end());
  return settings;
}

// The station and the viewer started together on one source, each with its
// stamp file and output file in the private home.
struct Started {
  pid_t station = -1, peer = -1;
  long long stationStart = 0, peerStart = 0;
  std::string stationStamp, peerStamp;
};

Started startBoth(const XServer& x, const PrivateHome& home, const std::string& source, const std::string& pattern,
                  Pair& pair) {
  Started s;
  s.stationStamp = (home.folder / "station-stamp").string();
  s.peerStamp = (home.folder / "peer-stamp").string();
  unlink(s.stationStamp.c_str());
  unlink(s.peerStamp.c_str());
  pair.station.output = (home.folder / "station-output").string();
  pair.peer.output = (home.folder / "peer-output").string();
  const std::string display = "DISPLAY=" + x.display;
  s.stationStart = monotonicNs();
  s.station = spawn({kStation}, with(home.settings, {display, "QT_QPA_PLATFORM=xcb", "CEPCI32_SOURCE=" + source,
                                                     "CEPCI32_PACING=on", "LD_PRELOAD=" + kStampShim,
                                                     "FREEZE_BENCH_STAMP_FILE=" + s.stationStamp,
                                                     "FREEZE_BENCH_STAMP_AFTER_GRAB=1"}),
                    pair.station.output);
  s.peerStart = monotonicNs();
  s.peer = spawn({"/usr/bin/gst-launch-1.0", "-q", "videotestsrc", "is-live=true", "pattern=" + pattern, "!",
                  kPeerCaps, "!", "videoconvert", "!", "ximagesink"},
                 with(home.settings, {display, "LD_PRELOAD=" + kStampShim, "FREEZE_BENCH_STAMP_FILE=" + s.peerStamp}),
                 pair.peer.output);
  return s;
}

void takeStartups(const Started& s, Pair& pair) {
  pair.station.startupMs = firstStampMs(s.stationStamp, s.stationStart);
  pair.peer.startupMs = firstStampMs(s.peerStamp, s.peerStart);
}

// One pair: the station and the viewer started together, measured over the
// same stretch, then ended.
Pair runPair(const XServer& x, const PrivateHome& home, const std::string& source, const std::string& pattern,
             int measureMs) {
  Pair pair;
  const Started s = startBoth(x, home, source, pattern, pair);
  std::this_thread::sleep_for(std::chrono::milliseconds(kWarmUpMs));
  const auto t0 = std::chrono::steady_clock::now();
  const CpuSeconds station0 = processCpuSeconds(s.station), peer0 = processCpuSeconds(s.peer);
  std::this_thread::sleep_for(std::chrono::milliseconds(measureMs));
  const CpuSeconds station1 = processCpuSeconds(s.station), peer1 = processCpuSeconds(s.peer);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  endChild(s.station, pair.station);
  endChild(s.peer, pair.peer);
  pair.station.cpuShare = (station1 - station0).all / wall;
  pair.station.mainShare = (station1 - station0).main / wall;
  pair.peer.cpuShare = (peer1 - peer0).all / wall;
  pair.peer.mainShare = (peer1 - peer0).main / wall;
  takeStartups(s, pair);
  return pair;
}

// A start-up alone: both started together as above and ended as soon as
// both have painted (or after kWarmUpMs), so that many starts fit in the
// time of one measured pair and the start-up row is a median of many.
Pair runStartupPair(const XServer& x, const PrivateHome& home, const std::string& source, const std::string& pattern) {
  Pair pair;
  const Started s = startBoth(x, home, source, pattern, pair);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWarmUpMs);
  while (std::chrono::steady_clock::now() < deadline && (!hasStamp(s.stationStamp) || !hasStamp(s.peerStamp)))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  endChild(s.station, pair.station);
  endChild(s.peer, pair.peer);
  takeStartups(s, pair);
  return pair;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Row {
  std::string figure;
  std::vector<double> station, peer;
  const char* unit;
  std::string goal;
};

void printRow(const Row& r) {
  const double s = median(r.station), p = median(r.peer);
  std::printf("  %-44s %8.2f %-5s peer %8.2f %-5s = %5.2f x  %s\n", r.figure.c_str(), s, r.unit, p, r.unit,
              p > 0 ? s / p : 0, r.goal.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  XServer x;
  if (!x.start()) {
    std::fprintf(stderr, "liveview_peer_bench: no X server (Xvfb) could be started\n");
    return 1;
  }
  PrivateHome home;
  if (!home.make()) {
    std::fprintf(stderr, "liveview_peer_bench: no private home folder could be made\n");
    return 1;
  }
  const std::string loadBefore = loadAverage();
  struct Source {
    const char* name;
    std::string station, pattern;
    int measureMs;
  };
  const Source sources[] = {{"scene", "scene", "smpte", kSceneMeasureMs},
                            {"ball", "gst:videotestsrc pattern=ball is-live=true", "ball", kGstMeasureMs}};
  std::vector<Row> rows;
  const std::string only = argc > 2 ? argv[2] : "";
  for (const Source& source : sources) {
    if (!only.empty() && only != source.name) continue;
    Row cpu{std::string("live view on the ") + source.name + ", CPU", {}, {}, "%", "(goal <= 1.2 x)"};
    Row startup{std::string("start-up to the first painted frame, ") + source.name, {}, {}, "ms", "(goal <= 2 x)"};
    Row memory{std::string("peak memory, ") + std::to_string(source.measureMs / 1000) + " s live on the " +
                   source.name,
               {}, {}, "MB", source.name == std::string("scene") ? "(goal <= 30 MB)" : ""};
    for (int i = 0; i < pairs; ++i) {
      const Pair pair = runPair(x, home, source.station, source.pattern, source.measureMs);
      if (!pair.station.ranThrough || !pair.peer.ranThrough) {
        const bool station = !pair.station.ranThrough;
        const Figures& ended = station ? pair.station : pair.peer;
        std::fprintf(stderr, "liveview_peer_bench: the %s (%s) ended before its measured stretch did, %s; its output:\n",
                     station ? "station" : "viewer", station ? kStation.c_str() : "/usr/bin/gst-launch-1.0",
                     ended.ending.c_str());
        std::ifstream output(ended.output);
        std::fprintf(stderr, "%s\n", std::string(std::istreambuf_iterator<char>(output), {}).c_str());
        return 1;
      }
      std::printf("%s pair %d: station %.2f %% of a core (main thread %.2f), %.1f MB, first frame %.1f ms; "
                  "peer %.2f %% (main thread %.2f), %.1f MB, %.1f ms\n",
                  source.name, i + 1, 100 * pair.station.cpuShare, 100 * pair.station.mainShare,
                  pair.station.peakMb, pair.station.startupMs, 100 * pair.peer.cpuShare,
                  100 * pair.peer.mainShare, pair.peer.peakMb, pair.peer.startupMs);
      std::fflush(stdout);
      cpu.station.push_back(100 * pair.station.cpuShare);
      cpu.peer.push_back(100 * pair.peer.cpuShare);
      memory.station.push_back(pair.station.peakMb);
      memory.peer.push_back(pair.peer.peakMb);
      if (pair.station.startupMs >= 0 && pair.peer.startupMs >= 0) {
        startup.station.push_back(pair.station.startupMs);
        startup.peer.push_back(pair.peer.startupMs);
      }
    }
    std::vector<double> stationAlone, peerAlone;
    const int startups = startupPairs();
    for (int i = 0; i < startups; ++i) {
      const Pair pair = runStartupPair(x, home, source.station, source.pattern);
      if (pair.station.startupMs < 0 || pair.peer.startupMs < 0) continue;
      stationAlone.push_back(pair.station.startupMs);
      peerAlone.push_back(pair.peer.startupMs);
    }
    const int missing = startups - int(stationAlone.size());
    std::printf("%s start-ups alone: %zu pairs, station %.1f ms, peer %.1f ms (medians)%s\n", source.name,
                stationAlone.size(), median(stationAlone), median(peerAlone),
                missing ? (", " + std::to_string(missing) + " without a painted frame in time").c_str() : "");
    startup.station.insert(startup.station.end(), stationAlone.begin(), stationAlone.end());
    startup.peer.insert(startup.peer.end(), peerAlone.begin(), peerAlone.end());
    std::fflush(stdout);
    rows.push_back(cpu);
    rows.push_back(startup);
    rows.push_back(memory);
  }
  std::printf("\nStation against the plain viewer, medians of %d pairs run side by side (load average %s before, %s after):\n",
              pairs, loadBefore.c_str(), loadAverage().c_str());
  for (const Row& r : rows) printRow(r);
  std::fflush(stdout);
  return 0;
}
