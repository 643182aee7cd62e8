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
#include <sys/syscall.h>
#include <unistd.h>

#include "FakeDevice.h"

namespace fake_v4l2 {
namespace {

// The next definitions of the intercepted calls (the C library's, or a
// sanitizer runtime's in front of it), looked up once the library is loaded.
// A sanitizer runtime initialises before that and maps and opens files on
// the way: until then each call goes straight to the kernel.
struct NextCalls : RealCalls {
  int (*openat)(int, const char*, int, ...) = nullptr;
  int (*stat)(const char*, struct stat*) = nullptr;
  int (*lstat)(const char*, struct stat*) = nullptr;
  int (*fstat)(int, struct stat*) = nullptr;
  int (*fstatat)(int, const char*, struct stat*, int) = nullptr;
  int (*access)(const char*, int) = nullptr;
};
NextCalls nextCalls;

template <typename F>
void lookUp(F& f, const char* name) {
  f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void lookUpNextCalls() {
  NextCalls n;
  lookUp(n.close, "close");
  lookUp(n.dup, "dup");
  lookUp(n.ioctl, "ioctl");
  lookUp(n.mmap, "mmap64");
  lookUp(n.openat, "openat64");
  lookUp(n.stat, "stat64");
  lookUp(n.lstat, "lstat64");
  lookUp(n.fstat, "fstat64");
  lookUp(n.fstatat, "fstatat64");
  lookUp(n.access, "access");
  nextCalls = n;
}

mode_t modeArgument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

// Every form of open goes to openat, which takes the same flags and mode
// (AT_FDCWD standing for the current folder).
int openPath(int dirfd, const char* path, int flags, mode_t mode) {
  if (isDevicePath(path)) return deviceOpen(flags);
  if (!nextCalls.openat) return int(syscall(SYS_openat, dirfd, path, flags, mode));
  return nextCalls.openat(dirfd, path, flags, mode);
}

int statPath(int dirfd, const char* path, struct stat* out, int flags) {
  if (isDevicePath(path)) return deviceStat(-1, out);
  if (dirfd == AT_FDCWD && flags == 0 && nextCalls.stat) return nextCalls.stat(path, out);
  if (dirfd == AT_FDCWD && flags == AT_SYMLINK_NOFOLLOW && nextCalls.lstat) return nextCalls.lstat(path, out);
  if (nextCalls.fstatat) return nextCalls.fstatat(dirfd, path, out, flags);
  return int(syscall(SYS_newfstatat, dirfd, path, out, flags));
}

int statFd(int fd, struct stat* out) {
  if (isDeviceFd(fd)) return deviceStat(fd, out);
  if (!nextCalls.fstat) return int(syscall(SYS_fstat, fd, out));
  return nextCalls.fstat(fd, out);
}

}  // namespace

const RealCalls& real() { return nextCalls; }

}  // namespace fake_v4l2

using namespace fake_v4l2;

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

int close(int fd) {
  if (isDeviceFd(fd)) return deviceClose(fd);
  return nextCalls.close ? nextCalls.close(fd) : int(syscall(SYS_close, fd));
}

int dup(int fd) noexcept {
  if (isDeviceFd(fd)) return deviceDup(fd);
  return nextCalls.dup ? nextCalls.dup(fd) : int(syscall(SYS_dup, fd));
}

int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (isDeviceFd(fd)) return deviceIoctl(fd, request, arg);
  return nextCalls.ioctl ? nextCalls.ioctl(fd, request, arg) : int(syscall(SYS_ioctl, fd, request, arg));
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) noexcept {
  if (fd >= 0 && isDeviceFd(fd)) return deviceMmap(addr, length, prot, flags, fd, offset);
  if (!nextCalls.mmap) return reinterpret_cast<void*>(syscall(SYS_mmap, addr, length, prot, flags, fd, offset));
  return nextCalls.mmap(addr, length, prot, flags, fd, offset);
}

void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off_t offset) noexcept {
  return mmap(addr, length, prot, flags, fd, offset);
}

// struct stat64 is struct stat on 64-bit Linux.
int stat(const char* path, struct stat* out) noexcept { return statPath(AT_FDCWD, path, out, 0); }
int stat64(const char* path, struct stat64* out) noexcept {
  return statPath(AT_FDCWD, path, reinterpret_cast<struct stat*>(out), 0);
}
int lstat(const char* path, struct stat* out) noexcept { return statPath(AT_FDCWD, path, out, AT_SYMLINK_NOFOLLOW); }
int lstat64(const char* path, struct stat64* out) noexcept {
  return statPath(AT_FDCWD, path, reinterpret_cast<struct stat*>(out), AT_SYMLINK_NOFOLLOW);
}
int fstatat(int dirfd, const char* path, struct stat* out, int flags) noexcept {
  return statPath(dirfd, path, out, flags);
}
int fstatat64(int dirfd, const char* path, struct stat64* out, int flags) noexcept {
  return statPath(dirfd, path, reinterpret_cast<struct stat*>(out), flags);
}
int fstat(int fd, struct stat* out) noexcept { return statFd(fd, out); }
int fstat64(int fd, struct stat64* out) noexcept { return statFd(fd, reinterpret_cast<struct stat*>(out)); }

int access(const char* path, int mode) noexcept {
  struct stat ignored;
  if (isDevicePath(path)) return deviceStat(-1, &ignored);
  if (!nextCalls.access) return int(syscall(SYS_faccessat, AT_FDCWD, path, mode));
  return nextCalls.access(path, mode);
}

}  // extern "C"
