// A file replaced whole or not at all: the bytes go to a new file beside the
// target and are renamed over it only once all of them are on disk, so a
// reader, or the target after a crash or a failed write, sees either the old
// file or the complete new one. Paths are host paths; the saved picture's
// program-path rules and messages live in TReplacingFileStream (Classes.h),
// which writes through this.
#ifndef VCL_REPLACINGFILE_H
#define VCL_REPLACINGFILE_H

#include <cstddef>
#include <string>

class ReplacingFile {
 public:
  // What failed, for the caller's message; errno of that step in Error().
  enum class Step { None, Create, Write, Commit, Rename };

  ReplacingFile() = default;
  // Removes the new file unless Commit() succeeded.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the new file beside `target` (".<name>.XXXXXX" in its folder),
  // with the mode any new file of this process gets (0666 less the umask).
  bool Open(const std::string& target);
  // Writes all `count` bytes, retrying short writes.
  bool Write(const void* bytes, std::size_t count);
  // Flushes the data to disk, closes, and renames the new file over the target.
  bool Commit();
  // For a file that must never replace another: flushes and closes as Commit
  // does, then gives the new file the name `name` (in the target's folder)
  // only when no file has that name. When one has, returns false with
  // Error() EEXIST and keeps the new file, so another name may be tried.
  bool CommitAsNew(const std::string& name);

  const std::string& TempPath() const { return tempPath_; }
  Step FailedStep() const { return failedStep_; }
  int Error() const { return error_; }

 private:
  bool Fail(Step step);
  bool Flush();

  std::string target_;
  std::string tempPath_;
  int fd_ = -1;
  bool committed_ = false;
  Step failedStep_ = Step::None;
  int error_ = 0;
};

#endif
