// Writing watch's marked frames off the grab loop: a marked picture is
// synced to disk before it is renamed into place, which can take longer
// than a frame period; on a thread of its own it costs the loop a copy.
#ifndef FREEZE_MEASURE_MARKEDWRITER_H
#define FREEZE_MEASURE_MARKEDWRITER_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FrameFile.h"

namespace measure {

class MarkedWriter {
 public:
  // `write(path, frame, why)` writes one picture; false with `why` on failure.
  using Write = std::function<bool(const std::string& path, const Frame& frame, std::string& why)>;

  // At most `waiting` frames wait for the disk; a caller beyond that waits
  // too, so a disk slower than the frames shows as missed frames rather
  // than as memory without bound.
  MarkedWriter(Write write, size_t waiting);
  ~MarkedWriter();  // writes what is queued, then ends the thread
  MarkedWriter(const MarkedWriter&) = delete;
  MarkedWriter& operator=(const MarkedWriter&) = delete;

  void add(std::string path, const Frame& frame);

  // The failures since the last call, one text each ("PATH: why").
  std::vector<std::string> takeFailures();

  // Writes everything queued and returns once it is on disk.
  void finish();

 private:
  void run();

  Write write_;
  size_t waiting_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::string, Frame>> queue_;
  std::vector<std::string> failures_;
  bool busy_ = false;  // the thread holds a frame it is writing
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace measure

#endif
