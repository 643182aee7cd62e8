// Running a program to its end with its standard output on /dev/null, as
// the freeze-measure benches run the tool, its floor process, cat and true.
// Started with posix_spawnp, which shares the bench's memory until the exec
// instead of copying it as fork does: after a fork every page of a floor's
// buffers kept in the bench is copy-on-write, and that floor would take a
// fault on each page it reads into next (2,000 a run on 8 threads).
#ifndef BENCH_QUIETRUN_H
#define BENCH_QUIETRUN_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace quiet_run {

// Runs `args` (the program looked up on PATH unless it has a slash) and
// waits for it; true when it exited with status 0.
inline bool runQuietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quiet_run

#endif
