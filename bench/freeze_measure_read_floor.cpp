// The read floor as a process of its own, started and timed as the tool is:
//   freeze_measure_read_floor THREADS FILE...
// reads each file once (PlainRead.h) and exits 0 when it read anything, as
// the bench's own floor checks. Its start, its threads' start and its
// buffers' first faults are then in the floor as they are in the tool.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PlainRead.h"

int main(int argc, char** argv) {
  const int threads = argc > 2 ? std::atoi(argv[1]) : 0;
  if (threads < 1) {
    std::fprintf(stderr, "usage: freeze_measure_read_floor THREADS FILE...\n");
    return 2;
  }
  const std::vector<std::string> files(argv + 2, argv + argc);
  // Left to the process's exit, as the tool leaves its frames: the exit
  // gives back the whole address space at once.
  static plain_read::ReadBuffers* const buffers = new plain_read::ReadBuffers();
  return plain_read::readEachFile(files, unsigned(threads), *buffers) > 0 ? 0 : 1;
}
