// One emulated V4L2 analogue capture device: what the intercepted calls on
// its path and its open descriptors do (Intercept.cpp routes them here).
// Every descriptor it hands out is a real eventfd, readable while a frame
// waits to be dequeued (or the device has gone), so poll works unchanged.
#ifndef TESTS_V4L2_DEVICE_FAKEDEVICE_H
#define TESTS_V4L2_DEVICE_FAKEDEVICE_H

#include <sys/stat.h>
#include <sys/types.h>

namespace fake_v4l2 {

// The C library functions behind the intercepted ones (Intercept.cpp).
struct RealCalls {
  int (*close)(int) = nullptr;
  int (*dup)(int) = nullptr;
  int (*ioctl)(int, unsigned long, ...) = nullptr;
  void* (*mmap)(void*, size_t, int, int, int, off_t) = nullptr;
};
const RealCalls& real();

// Whether `path` names the emulated device (FAKE_V4L2_DEVICE), present or not.
bool isDevicePath(const char* path);
// Whether `fd` is a descriptor the device handed out.
bool isDeviceFd(int fd);

// Each returns what the C library call would (-1 with errno on failure).
int deviceOpen(int flags);
int deviceClose(int fd);
int deviceDup(int fd);
int deviceIoctl(int fd, unsigned long request, void* arg);
void* deviceMmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
// stat of the path (fd < 0) or of an open descriptor.
int deviceStat(int fd, struct stat* out);

}  // namespace fake_v4l2

#endif
