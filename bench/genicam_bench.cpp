// The GenICam camera source against its peer: in a network namespace of its
// own (as root), the GigE Vision emulator streams 640 x 480 RGB8 at 29.97
// frames a second to 127.0.0.1, and
//
// - the station's live window (liveview_bench, offscreen, 10 s) runs on the
//   camera and, side by side, on a live GStreamer source of the same size
//   and rate; the station process's own share of a core on each (the
//   emulator is a process of its own) and their ratio (goal: at most 1);
// - the card library alone grabs for 10 s on the camera: the time from a
//   frame's last packet to the grab that returns it, median and 99th
//   percentile, against the frame period.
//
//   genicam_bench
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CEPCI32.h"
#include "cepci32/Testing.h"
#include "genicam_emulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kNtscPeriodMs = 1001.0 / 30.0;

// liveview_bench's process CPU share (percent of one core) for one round.
double stationCpuPercent(const std::string& liveview, const std::string& source, std::string& printed) {
  const std::string command = "'" + liveview + "' '" + source + "'";
  FILE* round = popen(command.c_str(), "r");
  if (!round) return -1;
  char line[512];
  double percent = -1;
  while (std::fgets(line, sizeof line, round)) {
    printed += line;
    double perSecond = 0, share = 0;
    if (std::sscanf(line, "  CPU %lf s/s (%lf", &perSecond, &share) == 2) percent = share;
  }
  pclose(round);
  return percent;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
  return values[at];
}

// Grabs for `seconds`: each successful grab's delay after its frame's last
// packet, in milliseconds.
std::vector<double> lastPacketToGrab(double seconds) {
  std::vector<uint8_t> frame(640 * 480 * 3);
  std::vector<double> delays;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (ceGrabImage(frame.data()) != 0) continue;
    const auto returned = Clock::now();
    delays.push_back(std::chrono::duration<double, std::milli>(returned - cepci32::lastFrameArrival()).count());
  }
  return delays;
}

}  // namespace

int main(int, char** argv) {
  std::string why;
  if (!genicamtest::enterPrivateNetwork(why)) {
    std::fprintf(stderr, "genicam_bench: %s\n", why.c_str());
    return 1;
  }
  genicamtest::Emulator camera("Bench");
  if (!camera.start() || !camera.setFeature("PixelFormat", "RGB8")) {
    std::fprintf(stderr, "genicam_bench: the emulator (arv-fake-gv-camera-0.8) does not start\n");
    return 1;
  }
  std::string self = argv[0];
  const std::string liveview = self.substr(0, self.find_last_of('/') + 1) + "liveview_bench";

  std::string printed;
  const double onCamera = stationCpuPercent(liveview, "genicam:" + camera.name(), printed);
  const double onGst = stationCpuPercent(
      liveview, "gst:videotestsrc pattern=ball is-live=true ! video/x-raw,framerate=30000/1001", printed);
  std::fputs(printed.c_str(), stdout);

  setenv("CEPCI32_SOURCE", ("genicam:" + camera.name()).c_str(), 1);
  if (ceInit() != 0) return 1;
  lastPacketToGrab(1);  // settled
  const std::vector<double> delays = lastPacketToGrab(10);
  ceExit();

  std::printf("genicam, 640 x 480 RGB8 at 29.97 frames/s over 127.0.0.1\n");
  std::printf("  station CPU        %.1f %% of one core on the camera, %.1f %% on the GStreamer source: %.2f x (goal: at most 1)\n",
              onCamera, onGst, onGst > 0 ? onCamera / onGst : 0.0);
  std::printf("  last packet → grab median %.2f ms, 99 %% %.2f ms over %zu grabs (%.3f x and %.3f x the frame period)\n",
              percentile(delays, 0.5), percentile(delays, 0.99), delays.size(),
              percentile(delays, 0.5) / kNtscPeriodMs, percentile(delays, 0.99) / kNtscPeriodMs);
  return 0;
}
