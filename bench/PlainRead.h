// The read floor of the freeze-measure benches: each file opened, read with
// one read() into a page-aligned buffer with room for the whole file, and
// closed, on `threads` threads that each take the next file in turn. The
// same function runs inside a bench and as a process of its own
// (freeze_measure_read_floor), so both floors do the same work.
#ifndef BENCH_PLAINREAD_H
#define BENCH_PLAINREAD_H

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace plain_read {

constexpr size_t kRoom = size_t(2) << 20;  // more than any bench picture

// A page-aligned buffer a thread with room for a whole file, allocated but
// never written before a read fills it, so a run faults in only the pages
// its reads fill (as the tool faults in its frame); the caller keeps them,
// and one that keeps them from run to run reads into pages faulted before.
class ReadBuffers {
 public:
  ReadBuffers() = default;
  ReadBuffers(const ReadBuffers&) = delete;
  ReadBuffers& operator=(const ReadBuffers&) = delete;
  ~ReadBuffers() {
    for (void* buffer : buffers_) std::free(buffer);
  }
  // Made on the calling thread, before the threads that use them start.
  void makeFor(unsigned threads) {
    while (buffers_.size() < threads) buffers_.push_back(std::aligned_alloc(4096, kRoom));
  }
  uint8_t* of(unsigned thread) const { return static_cast<uint8_t*>(buffers_[thread]); }

 private:
  std::vector<void*> buffers_;
};

// Returns the bytes read in all; 0 when no file could be read.
inline size_t readEachFile(const std::vector<std::string>& files, unsigned threads, ReadBuffers& buffers) {
  buffers.makeFor(threads);
  std::atomic<size_t> next{0}, total{0};
  const auto readFiles = [&](unsigned t) {
    uint8_t* buffer = buffers.of(t);
    size_t got = 0;
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();) {
      const int fd = open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
      const ssize_t n = buffer ? read(fd, buffer, kRoom) : -1;
      if (n > 0) got += size_t(n);
      close(fd);
    }
    total += got;
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(readFiles, t);
  readFiles(0);
  for (std::thread& worker : workers) worker.join();
  return total;
}

}  // namespace plain_read

#endif
