// Runs the station's real program in a child process with a chosen
// environment, bounded in time.
#ifndef TESTS_SUPPORT_PROGRAM_H
#define TESTS_SUPPORT_PROGRAM_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

struct ProgramRun {
  bool exited = false;   // ended by itself within the time allowed
  int exitStatus = -1;   // when exited normally
  int signal = 0;        // when killed by a signal
  bool timedOut = false;
};

class Program {
 public:
  // `env` is added to (and overrides) the test's own environment.
  Program(const std::string& path, const std::map<std::string, std::string>& env) {
    pid_ = fork();
    if (pid_ == 0) {
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void Signal(int sig) { kill(pid_, sig); }

  // Waits for the program to end, at most `timeoutMs`; kills it after that.
  ProgramRun Wait(int timeoutMs) {
    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (true) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        run.timedOut = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reaped_ = true;
    if (WIFEXITED(status)) {
      run.exited = !run.timedOut;
      run.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      run.signal = WTERMSIG(status);
    }
    return run;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Waits until `done` holds, at most `timeoutMs`.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace test_support

#endif
