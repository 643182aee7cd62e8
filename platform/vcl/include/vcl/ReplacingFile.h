// A file written whole or not at all: the bytes go to a new file beside the
// target and take its name only once all of them are on disk, so a reader,
// or the target after a crash or a failed write, sees either the old file or
// the complete new one. Every file the programs write in one piece goes
// through here, under one rule for what may stand at the target's name:
//  - Replace: a regular file is replaced; a symbolic link keeps standing and
//    the file it names is replaced (as an editor that saves safely does);
//    anything else (a folder, a FIFO, a device, a socket) is refused, and
//    never turned into a regular file.
//  - New: nothing is ever replaced; the name is taken only when free, in
//    the one step that gives the file its name.
// Paths are host paths; the saved picture's program-path rules and messages
// live in TReplacingFileStream (Classes.h), which writes through this.
#ifndef VCL_REPLACINGFILE_H
#define VCL_REPLACINGFILE_H

#include <sys/types.h>

#include <cstddef>
#include <string>

class ReplacingFile {
 public:
  // What failed, for the caller's message; errno of that step in Error().
  // Target: what stands at the target's name may not be replaced (Reason()
  // says what it is).
  enum class Step { None, Target, Create, Write, Commit, Rename };
  enum class Mode { Replace, New };

  ReplacingFile() = default;
  // Removes the new file unless Commit() succeeded.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the new file beside `target` (".<name>.XXXXXX" in its folder;
  // with Replace, in the folder of the file a link names), with the mode any
  // new file of this process gets (0666 less the umask).
  bool Open(const std::string& target, Mode mode = Mode::Replace);
  // Writes all `count` bytes, retrying short writes.
  bool Write(const void* bytes, std::size_t count);
  // Flushes the data to disk, closes, and gives the new file the target's
  // name: over the old file (Replace), or only when the name is free (New;
  // a taken name fails with Step::Rename and Error() EEXIST).
  bool Commit();
  // For a file that must never replace another: flushes and closes as Commit
  // does, then gives the new file the name `name` (in the target's folder)
  // only when no file has that name. When one has, returns false with
  // Error() EEXIST and keeps the new file, so another name may be tried.
  bool CommitAsNew(const std::string& name);

  // Whether `target` may be replaced by this writer: true when nothing, a
  // regular file, or a link to one or to nothing stands there. Otherwise
  // false, with `why` saying what stands there ("is a FIFO, not a regular
  // file"). For checking a target before the work that makes its bytes.
  static bool Replaceable(const std::string& target, std::string& why);

  const std::string& TempPath() const { return tempPath_; }
  // The path written: the target, or the file its link names.
  const std::string& WrittenPath() const { return target_; }
  Step FailedStep() const { return failedStep_; }
  int Error() const { return error_; }
  // The failure in words: what stands at the target, or the system's text
  // for Error().
  std::string Reason() const;

 private:
  bool Fail(Step step);
  bool Flush();
  bool TargetStillReplaceable();

  std::string target_;
  std::string tempPath_;
  Mode mode_ = Mode::Replace;
  mode_t refusedType_ = 0;  // the file type found at the target, for Step::Target
  int fd_ = -1;
  bool committed_ = false;
  Step failedStep_ = Step::None;
  int error_ = 0;
};

#endif
