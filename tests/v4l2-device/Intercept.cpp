// The C library calls a program makes on the emulated device: each one on
// the device's path or descriptors goes to FakeDevice.cpp, every other one
// to the C library unchanged. These are the calls v4l2src makes (open64,
// close, dup, ioctl, mmap64, stat64; munmap needs nothing, as the program's
// mappings are real ones of the buffers' memory) and their other forms, so
// that a program built differently reaches the device as well.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FakeDevice.h"

using namespace fake_v4l2;

namespace {

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t modeArgument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

// Every form of open on another path goes to the C library's openat, which
// takes the same flags and mode (AT_FDCWD standing for the current folder).
int openPath(int dirfd, const char* path, int flags, mode_t mode) {
  if (isDevicePath(path)) return deviceOpen(flags);
  using OpenAt = int (*)(int, const char*, int, ...);
  static const OpenAt openat = next<OpenAt>("openat64");
  return openat(dirfd, path, flags, mode);
}

using StatPath = int (*)(const char*, struct stat*);
using StatFd = int (*)(int, struct stat*);
using StatAt = int (*)(int, const char*, struct stat*, int);

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  return openPath(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  return openPath(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  return openPath(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  return openPath(dirfd, path, flags, mode);
}

// The checked forms a fortified build calls.
int __open_2(const char* path, int flags) { return openPath(AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return openPath(AT_FDCWD, path, flags, 0); }
int __openat_2(int dirfd, const char* path, int flags) { return openPath(dirfd, path, flags, 0); }
int __openat64_2(int dirfd, const char* path, int flags) { return openPath(dirfd, path, flags, 0); }

int close(int fd) { return isDeviceFd(fd) ? deviceClose(fd) : real().close(fd); }

int dup(int fd) noexcept { return isDeviceFd(fd) ? deviceDup(fd) : real().dup(fd); }

int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  return isDeviceFd(fd) ? deviceIoctl(fd, request, arg) : real().ioctl(fd, request, arg);
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) noexcept {
  if (fd >= 0 && isDeviceFd(fd)) return deviceMmap(addr, length, prot, flags, fd, offset);
  return real().mmap(addr, length, prot, flags, fd, offset);
}

void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off_t offset) noexcept {
  return mmap(addr, length, prot, flags, fd, offset);
}

int stat(const char* path, struct stat* out) noexcept {
  if (isDevicePath(path)) return deviceStat(-1, out);
  static const StatPath real = next<StatPath>("stat");
  return real(path, out);
}

int stat64(const char* path, struct stat64* out) noexcept {
  if (isDevicePath(path)) return deviceStat(-1, reinterpret_cast<struct stat*>(out));
  static const StatPath real = next<StatPath>("stat64");
  return real(path, reinterpret_cast<struct stat*>(out));
}

int lstat(const char* path, struct stat* out) noexcept {
  if (isDevicePath(path)) return deviceStat(-1, out);
  static const StatPath real = next<StatPath>("lstat");
  return real(path, out);
}

int lstat64(const char* path, struct stat64* out) noexcept {
  if (isDevicePath(path)) return deviceStat(-1, reinterpret_cast<struct stat*>(out));
  static const StatPath real = next<StatPath>("lstat64");
  return real(path, reinterpret_cast<struct stat*>(out));
}

int fstat(int fd, struct stat* out) noexcept {
  if (isDeviceFd(fd)) return deviceStat(fd, out);
  static const StatFd real = next<StatFd>("fstat");
  return real(fd, out);
}

int fstat64(int fd, struct stat64* out) noexcept {
  if (isDeviceFd(fd)) return deviceStat(fd, reinterpret_cast<struct stat*>(out));
  static const StatFd real = next<StatFd>("fstat64");
  return real(fd, reinterpret_cast<struct stat*>(out));
}

int fstatat(int dirfd, const char* path, struct stat* out, int flags) noexcept {
  if (isDevicePath(path)) return deviceStat(-1, out);
  static const StatAt real = next<StatAt>("fstatat");
  return real(dirfd, path, out, flags);
}

int fstatat64(int dirfd, const char* path, struct stat64* out, int flags) noexcept {
  if (isDevicePath(path)) return deviceStat(-1, reinterpret_cast<struct stat*>(out));
  static const StatAt real = next<StatAt>("fstatat64");
  return real(dirfd, path, reinterpret_cast<struct stat*>(out), flags);
}

int access(const char* path, int mode) noexcept {
  struct stat ignored;
  if (isDevicePath(path)) return deviceStat(-1, &ignored);
  using Access = int (*)(const char*, int);
  static const Access real = next<Access>("access");
  return real(path, mode);
}

}  // extern "C"
