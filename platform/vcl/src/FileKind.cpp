/*
 * Turns a file's type into words for a message. The type must already be masked with S_IFMT, as
 * permission bits left in would match no case.
 */
#include "vcl/FileKind.h"

#include <sys/stat.h>

std::string NotARegularFile(mode_t type) {
  switch (type) {
    case S_IFDIR: return "is a directory, not a regular file";
    case S_IFIFO: return "is a FIFO, not a regular file";
    case S_IFCHR: return "is a character device, not a regular file";
    case S_IFBLK: return "is a block device, not a regular file";
    case S_IFSOCK: return "is a socket, not a regular file";
    case S_IFLNK: return "is a symbolic link, not a regular file";
    default: return "is not a regular file";
  }
}
