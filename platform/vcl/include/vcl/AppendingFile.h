// Lines appended to a file that other processes may append to as well (the
// results log two stations share, the message-box log). The file is opened
// anew for each line, so a file moved away or removed meanwhile is made
// again rather than written where no one looks, and never waits on what it
// names: only a regular file is written; a FIFO, a device, a socket or a
// folder is refused without being waited on.
#ifndef VCL_APPENDINGFILE_H
#define VCL_APPENDINGFILE_H

#include <cstddef>
#include <string>

struct AppendResult {
  bool whole = false;     // the line is in the file, on a line of its own
  std::size_t tried = 0;  // bytes given to the one write (a line break before the line included)
  std::size_t written = 0;
  std::string why;  // when not whole: the reason, in words
};

// Appends `line`, which ends in '\n', with a single write(2), so that lines
// of processes sharing the file never interleave. When the file's last byte
// is not a line break (a write some process had cut short by a full disk),
// the line starts with one, so the piece stands on a line of its own.
AppendResult AppendLine(const std::string& path, const std::string& line);

#endif
