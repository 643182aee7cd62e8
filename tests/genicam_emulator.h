// The GigE Vision camera emulator for tests: the process moves into a
// network namespace of its own holding only its loopback, and the emulator
// (arv-fake-gv-camera-0.8) runs bound to 127.0.0.1 inside it, so no camera
// traffic reaches the machine's other addresses and tests in other
// processes each have their own camera port. Needs root (CI runs as root).
#ifndef FREEZE_TESTS_GENICAM_EMULATOR_H
#define FREEZE_TESTS_GENICAM_EMULATOR_H

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace genicamtest {

// Moves the calling process (before it starts any thread) into a new
// network namespace and brings its loopback up. Says why when it cannot.
inline bool enterPrivateNetwork(std::string& why) {
  if (unshare(CLONE_NEWNET) != 0) {
    why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno) + " (the camera tests need root)";
    return false;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  if (fd >= 0) close(fd);
  if (!up) why = std::string("loopback does not come up: ") + std::strerror(errno);
  return up;
}

// True while something in this namespace listens on UDP port `port`.
inline bool udpPortBound(int port) {
  char hex[8];
  std::snprintf(hex, sizeof hex, ":%04X", port);
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local;
    fields >> slot >> local;
    if (local.size() > 5 && local.compare(local.size() - 5, 5, hex) == 0) return true;
  }
  return false;
}

// Starts a program with its output discarded; it is killed should this
// process end first (a test that crashes leaves no emulator behind). -1
// when it cannot start.
inline pid_t spawnQuietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent ended before the line above
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Runs a program to its end (bounded by `seconds`), its output discarded;
// true when it exited 0.
inline bool runQuietly(const std::vector<std::string>& args, int seconds = 20) {
  const pid_t pid = spawnQuietly(args);
  if (pid < 0) return false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One emulated camera, `Aravis-Fake-SERIAL`, on 127.0.0.1 of this namespace.
class Emulator {
 public:
  static constexpr int kControlPort = 3956;

  explicit Emulator(std::string serial) : serial_(std::move(serial)) {}
  ~Emulator() { stop(); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  std::string name() const { return "Aravis-Fake-" + serial_; }

  // Starts it, dropping `lossPerThousand` of its stream packets, and waits
  // (10 s at most) until its control port answers.
  bool start(int lossPerThousand = 0) {
    stop();
    std::vector<std::string> args = {"arv-fake-gv-camera-0.8", "-i", "127.0.0.1", "-s", serial_};
    if (lossPerThousand > 0) {
      args.push_back("-r");
      args.push_back(std::to_string(lossPerThousand));
    }
    pid_ = spawnQuietly(args);
    if (pid_ < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!udpPortBound(kControlPort)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Kills it at once, as a camera that loses its power or its cable.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (udpPortBound(kControlPort) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Sets a feature through the peer tool, as a person would before starting
  // the station: `arv-tool-0.8 -n NAME control Feature=Value`.
  bool setFeature(const std::string& feature, const std::string& value) const {
    return runQuietly({"arv-tool-0.8", "-n", name(), "control", feature + "=" + value});
  }

  // True while a program holds the camera's control channel: its privilege
  // register (0x0a00, readable by anyone) is not 0.
  bool controlled() const {
    FILE* tool = popen(("arv-tool-0.8 -n " + name() + " control 'R[0x0a00]' 2>/dev/null").c_str(), "r");
    if (!tool) return false;
    char text[256] = {};
    const size_t got = fread(text, 1, sizeof text - 1, tool);
    pclose(tool);
    const std::string answer(text, got);
    return answer.find("R[0x00000a00] = 0x") != std::string::npos &&
           answer.find("= 0x00000000") == std::string::npos;
  }

 private:
  std::string serial_;
  pid_t pid_ = -1;
};

}  // namespace genicamtest

#endif
