// Runs a real program (the station, freeze-measure) in a child process with
// chosen arguments and environment, bounded in time, optionally collecting
// what it prints.
#ifndef TESTS_SUPPORT_PROGRAM_H
#define TESTS_SUPPORT_PROGRAM_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

struct ProgramRun {
  bool exited = false;   // ended by itself within the time allowed
  int exitStatus = -1;   // when exited normally
  int signal = 0;        // when killed by a signal
  bool timedOut = false;
  std::string out, err;  // standard output and error, when collected
};

class Program {
 public:
  // Whether the child's standard output and error go where the test's go
  // (Inherit) or are collected into ProgramRun::out and ::err (Collect).
  enum class Output { Inherit, Collect };

  // `env` is added to (and overrides) the test's own environment. Everything
  // the child needs is built before fork, so the child only calls exec.
  Program(const std::string& path, const std::map<std::string, std::string>& env,
          const std::vector<std::string>& args = {}, Output output = Output::Inherit) {
    std::vector<std::string> argStore{path};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
      const char* eq = std::strchr(*e, '=');
      const std::string name = eq ? std::string(*e, std::size_t(eq - *e)) : std::string(*e);
      if (!env.count(name)) envStore.emplace_back(*e);
    }
    for (const auto& [k, v] : env) envStore.push_back(k + "=" + v);
    std::vector<char*> argv, envp;
    for (std::string& a : argStore) argv.push_back(a.data());
    for (std::string& e : envStore) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    const bool collect = output == Output::Collect;
    if (collect && (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (collect) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
      }
      execve(path.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    if (collect) {
      close(outPipe[1]);
      close(errPipe[1]);
      outFd_ = outPipe[0];
      errFd_ = errPipe[0];
    }
  }
  ~Program() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseOutput();
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }

  // Waits for the program to end, at most `timeoutMs`; kills it after that.
  // Collected output is read meanwhile, so a child that prints much never
  // blocks on a full pipe.
  ProgramRun Wait(int timeoutMs) {
    ProgramRun run;
    if (pid_ <= 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ReadOutput(run, deadline);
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
    CloseOutput();
    if (WIFEXITED(status)) {
      run.exited = !run.timedOut;
      run.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      run.signal = WTERMSIG(status);
    }
    return run;
  }

 private:
  // Reads both pipes until the child closes them or the deadline passes.
  void ReadOutput(ProgramRun& run, std::chrono::steady_clock::time_point deadline) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = (outFd_ >= 0) + (errFd_ >= 0);
    while (open > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      if (poll(fds, 2, int(left.count())) < 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char chunk[65536];
        const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
        if (n > 0) {
          sinks[i]->append(chunk, size_t(n));
        } else if (n == 0 || errno != EINTR) {
          fds[i].fd = -1;
          --open;
        }
      }
    }
  }
  void CloseOutput() {
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
    outFd_ = errFd_ = -1;
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int outFd_ = -1;
  int errFd_ = -1;
};

// Runs `path` with `args` to its end (at most `timeoutMs`) and returns its
// exit and what it printed.
inline ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env = {}, int timeoutMs = 60000) {
  Program program(path, env, args, Program::Output::Collect);
  return program.Wait(timeoutMs);
}

// Starts `path` with its standard error going to `stderrFile`: the child
// takes the descriptor it inherits at fork.
inline std::unique_ptr<Program> StartWithStandardError(const std::string& path,
                                                       const std::map<std::string, std::string>& env,
                                                       const std::string& stderrFile) {
  const int saved = dup(STDERR_FILENO);
  const int file = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, STDERR_FILENO);
  auto program = std::make_unique<Program>(path, env);
  dup2(saved, STDERR_FILENO);
  close(file);
  close(saved);
  return program;
}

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
