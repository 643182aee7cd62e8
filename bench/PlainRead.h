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
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace plain_read {

constexpr size_t kRoom = size_t(2) << 20;  // more than any bench picture

// Returns the bytes read in all; 0 when no file could be read. `storage`
// holds a buffer a thread, kept by the caller: a caller that keeps it from
// run to run reads into buffers faulted in before.
inline size_t readEachFile(const std::vector<std::string>& files, unsigned threads,
                           std::vector<std::vector<uint8_t>>& storage) {
  storage.resize(threads);
  std::atomic<size_t> next{0}, total{0};
  const auto readFiles = [&](unsigned t) {
    std::vector<uint8_t>& kept = storage[t];
    kept.resize(kRoom + 4096);
    uint8_t* buffer = kept.data() + (4096 - reinterpret_cast<uintptr_t>(kept.data()) % 4096) % 4096;
    size_t got = 0;
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();) {
      const int fd = open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
      const ssize_t n = read(fd, buffer, kRoom);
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
