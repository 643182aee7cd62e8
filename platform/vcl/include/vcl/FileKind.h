// What the writers say about a name that holds something they never write
// into or replace.
#ifndef VCL_FILEKIND_H
#define VCL_FILEKIND_H

#include <sys/types.h>

#include <string>

// "is a FIFO, not a regular file" for a file type (st_mode & S_IFMT).
std::string NotARegularFile(mode_t type);

#endif
