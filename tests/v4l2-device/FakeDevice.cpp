// The calls on the device's path and descriptors (Intercept.cpp routes
// them here), under the device's lock.
#include "FakeDevice.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "DeviceState.h"

namespace fake_v4l2 {

// Ties the device's path and descriptors to the shared Device. deviceOpen creates an OpenFile
// keyed by its eventfd, deviceDup adds another key for the same one, and deviceClose frees the
// buffers once the owner's last key goes. Ioctls and mappings compare plug generations first, so a
// file from before an unplug gets ENODEV even after a replug.
bool isDevicePath(const char* path) {
  const char* device = std::getenv("FAKE_V4L2_DEVICE");
  return path && device && *device && std::strcmp(path, device) == 0;
}

bool isDeviceFd(int fd) {
  // Most programs never open the device: their calls stay off its lock.
  if (!everOpened.load(std::memory_order_acquire)) return false;
  Device& d = device();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.fds.count(fd) != 0;
}

int deviceOpen(int flags) {
  Device& d = liveDevice();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.present) return fail(ENOENT);
  auto file = std::make_shared<OpenFile>();
  // Non-blocking whatever the caller asked for, as syncReadable reads and writes it under the
  // mutex; the caller's own choice goes into nonBlocking.
  file->event = eventfd(0, EFD_NONBLOCK | ((flags & O_CLOEXEC) ? EFD_CLOEXEC : 0));
  if (file->event < 0) return -1;
  file->generation = d.generation;
  file->nonBlocking = flags & O_NONBLOCK;
  d.fds[file->event] = file;
  trace("open -> %d", file->event);
  everOpened.store(true, std::memory_order_release);
  return file->event;
}

int deviceClose(int fd) {
  Device& d = device();
  std::unique_lock<std::mutex> lock(d.mutex);
  const auto file = fileOf(d, fd);
  // Must go before the real close: once the number is free, another open may receive it and
  // register its own entry.
  d.fds.erase(fd);
  trace("close %d", fd);
  bool lastDescriptor = true;
  // With 5 and its copy 7, closing 5 still finds the file under 7 and keeps the buffers; closing 7
  // then frees them.
  for (const auto& entry : d.fds) lastDescriptor &= entry.second != file;
  if (file && lastDescriptor && d.owner == file) {
    freeBuffers(d);
    syncAll(d);
  }
  lock.unlock();
  return real().close(fd);
}

int deviceDup(int fd) {
  Device& d = device();
  std::lock_guard<std::mutex> lock(d.mutex);
  const int copy = real().dup(fd);
  if (copy >= 0) d.fds[copy] = fileOf(d, fd);
  return copy;
}

int deviceIoctl(int fd, unsigned long request, void* arg) {
  Device& d = device();
  std::unique_lock<std::mutex> lock(d.mutex);
  const auto file = fileOf(d, fd);
  if (!file) return fail(EBADF);
  if (file->generation != d.generation || !d.present) return fail(ENODEV);
  if (!arg) return fail(EFAULT);
  const int result = emulateIoctl(d, file, request, arg, lock);
  // Saved because the trace's own library calls may overwrite errno.
  const int error = errno;
  trace("fd %d ioctl %lu -> %d %s", fd, (request >> _IOC_NRSHIFT) & _IOC_NRMASK, result,
        result < 0 ? std::strerror(error) : "");
  errno = error;
  return result;
}

void* deviceMmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  Device& d = device();
  std::lock_guard<std::mutex> lock(d.mutex);
  const auto file = fileOf(d, fd);
  if (!file || file->generation != d.generation || !d.present) {
    errno = ENODEV;
    return MAP_FAILED;
  }
  // The offset picks the buffer: with four of stride S, 0, S, 2S and 3S pass and 4S fails. A
  // private mapping could miss frames drawn later, hence MAP_SHARED.
  if (d.owner != file || offset < 0 || size_t(offset) % d.bufferStride != 0 ||
      size_t(offset) / d.bufferStride >= d.buffers.size() || length > d.bufferStride || !(flags & MAP_SHARED)) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  // The program maps the buffer's own pages: what the signal draws is what it reads.
  return real().mmap(addr, length, prot, flags, d.memory, offset);
}

int deviceStat(int fd, struct stat* out) {
  // A stat may be the path's first use, before any open, so it too starts the device.
  Device& d = liveDevice();
  std::lock_guard<std::mutex> lock(d.mutex);
  // An open descriptor stays a character device after an unplug.
  if (fd < 0 && !d.present) return fail(ENOENT);
  std::memset(out, 0, sizeof *out);
  out->st_mode = S_IFCHR | 0660;
  out->st_rdev = makedev(81, 7);
  out->st_nlink = 1;
  out->st_blksize = 4096;
  return 0;
}

}  // namespace fake_v4l2
