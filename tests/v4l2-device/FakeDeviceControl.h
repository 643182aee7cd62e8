// The tests' side of the emulated device's fault commands: one datagram to
// the socket at FAKE_V4L2_CONTROL, one answer back ("ok N", N the sequence
// number of the last frame the device has filled, or "error: ...").
//
// Commands: unplug, replug, reset (replugged at power-on values, nothing
// refused, no stall), stall MS, format (the signal's lines change under the
// running stream), refuse NAME / accept NAME (a control: Brightness,
// Contrast, Saturation, Hue), sequence (only the answer), state (the answer
// goes on with what the device holds, for a test's failure message).
#ifndef TESTS_V4L2_DEVICE_FAKEDEVICECONTROL_H
#define TESTS_V4L2_DEVICE_FAKEDEVICECONTROL_H

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace fake_v4l2 {

class DeviceControl {
 public:
  explicit DeviceControl(std::string socketPath) : socket_(std::move(socketPath)) {}

  // Sends `command` and returns the answer, or "" when the device does not
  // answer within `timeoutMs` (it binds its socket when its path is first
  // used, so the first command may have to wait for that).
  std::string send(const std::string& command, int timeoutMs = 10000) const {
    const std::string own = socket_ + ".client." + std::to_string(getpid());
    sockaddr_un to = address(socket_), from = address(own);
    const int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    unlink(own.c_str());
    std::string answer;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      while (sendto(s, command.data(), command.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0 &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pollfd p{s, POLLIN, 0};
      char text[256];
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (poll(&p, 1, int(std::max<long>(0, long(left.count())))) == 1) {
        const ssize_t n = recv(s, text, sizeof text, 0);
        if (n > 0) answer.assign(text, size_t(n));
      }
    }
    if (s >= 0) close(s);
    unlink(own.c_str());
    return answer;
  }

  // The sequence number in an "ok N" answer, or -1.
  static long sequenceIn(const std::string& answer) {
    return answer.rfind("ok ", 0) == 0 ? std::stol(answer.substr(3)) : -1;
  }

 private:
  static sockaddr_un address(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    return a;
  }
  std::string socket_;
};

}  // namespace fake_v4l2

#endif
