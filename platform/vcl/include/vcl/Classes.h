// Components and their ownership, memory streams, file streams and threads.
#ifndef VCL_CLASSES_H
#define VCL_CLASSES_H

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "vcl/ReplacingFile.h"
#include "vcl/System.h"

struct TClassInfo;

// An object with published properties that a form description can store.
class TPersistent : public TObject {
 public:
  // The class's published-property table (see TypInfo.h).
  virtual const TClassInfo* ClassInfo() const;
  static const TClassInfo& StaticClassInfo();
};

enum TComponentStateFlag { csLoading, csReading, csWriting, csDestroying, csDesigning };
using TComponentState = TSet<TComponentStateFlag>;

// A component owns the components created with it as owner and destroys
// them with itself, the last-created first.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const String& Name() const { return name_; }
  virtual void SetName(const String& name);
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
  TComponent* FindComponent(const String& name) const;

  TComponentState ComponentState() const { return state_; }
  // Design mode: set by a designer, or by tests, right after construction.
  void SetDesigning(bool designing);
  // The loader brackets the application of stored properties with these.
  void BeginLoading() { state_ << csLoading; }
  void EndLoading() { state_ >> csLoading; }
  // Called once every component of a stored form has its properties.
  virtual void Loaded() {}

  const TClassInfo* ClassInfo() const override;
  static const TClassInfo& StaticClassInfo();

 protected:
  // Destroys the owned components, the last-created first.
  void DestroyComponents();

 private:
  void InsertComponent(TComponent* child);
  void RemoveComponent(TComponent* child);

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  String name_;
  int tag_ = 0;
  TComponentState state_;
};

// A stream over one heap block. Setting the size frees the old block and
// allocates a new one: the previous contents are lost and the block moves.
class TMemoryStream : public TObject {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  void* Memory() const { return memory_; }
  std::size_t Size() const { return size_; }
  // Allocates a new block of `newSize` bytes (none for 0), then frees the
  // old one, so the block always moves. On an allocation failure the stream
  // is left empty and EOutOfMemory is raised.
  void SetSize(std::size_t newSize);
  std::size_t Position() const { return position_; }
  void SetPosition(std::size_t position) { position_ = position; }
  // Copies `count` bytes at the position and advances it; grows the block
  // (keeping its contents) when the write reaches past its end.
  std::size_t Write(const void* buffer, std::size_t count);
  std::size_t Read(void* buffer, std::size_t count);
  void Clear() { SetSize(0); }

 private:
  void* memory_ = nullptr;
  std::size_t size_ = 0;
  std::size_t position_ = 0;
};

// Creating a file by replacing: the bytes go to a new file beside the target
// and take its place only when all of them are written, so a failed save
// never leaves a half-written file where the last good one was.
// `path` is a program path (drive letters resolve through FileSystem.h).
class TReplacingFileStream : public TObject {
 public:
  // Raises EFCreateError "Cannot create file <path>" when the file cannot be
  // created there: unknown drive, missing folder, read-only file, a folder,
  // FIFO, device or socket in the file's place, no permission. A link in the
  // file's place stays, and the file it names is replaced. With
  // ReplacingFile::Mode::New the stream only ever makes a new file, and
  // nothing at the name is looked at before CommitIfAbsent.
  explicit TReplacingFileStream(const String& path, ReplacingFile::Mode mode = ReplacingFile::Mode::Replace);
  // Discards the new file unless Commit() succeeded.
  ~TReplacingFileStream() override;
  // Raises EWriteError "Stream write error" when not all bytes can be written.
  // Every failure's ErrorCode says why (the system's error number).
  void WriteBuffer(const void* buffer, std::size_t count);
  // Flushes and puts the new file in place of the target (EWriteError on failure).
  void Commit();
  // For a file that must never replace another: flushes and gives the new
  // file the name `path` (a program path in the same folder as the target)
  // only when no file has that name. False when one has: nothing changed,
  // and another name may be tried. EWriteError on any other failure.
  bool CommitIfAbsent(const String& path);

 private:
  String path_;
  ReplacingFile file_;
};

// Creates or replaces the file `path` with `size` bytes, whole or not at all,
// through a TReplacingFileStream (and its exceptions).
void WriteFileReplacing(const String& path, const void* bytes, std::size_t size);

// A thread of the class library. It is created suspended; resuming starts
// Execute on a thread of its own. Synchronize hands a step to the main thread
// and blocks until the main thread has run it; the main thread runs such
// steps whenever it takes up its messages, inside modal message boxes too.
class TThread : public TObject {
 public:
  using TThreadMethod = std::function<void()>;

  explicit TThread(bool CreateSuspended);
  // Must not be called while the thread runs, except by the thread itself
  // (FreeOnTerminate).
  ~TThread() override;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  bool Suspended() const { return suspended_; }
  // false starts a thread that never ran; a started thread is not suspended again.
  void SetSuspended(bool suspended);
  void Resume() { SetSuspended(false); }

  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }

  bool FreeOnTerminate() const { return freeOnTerminate_; }
  void SetFreeOnTerminate(bool value) { freeOnTerminate_ = value; }

  // Whether Execute has returned.
  bool Finished() const { return finished_.load(); }
  // The exception that ended Execute, if one did.
  std::exception_ptr FatalException() const { return fatal_; }

  // Waits, serving synchronized steps meanwhile when called on the main
  // thread, until every started thread has ended or `timeoutMs` has passed.
  // Returns whether all ended. Used at program end.
  static bool WaitForAllThreads(int timeoutMs);
  // Runs every step that threads have handed to the main thread and that is
  // still waiting. Called on the main thread only: by the event loop; tests
  // may call it too.
  static void ServeSynchronized();

 protected:
  virtual void Execute() = 0;
  // On the main thread: runs `method` at once. On another thread: queues it
  // for the main thread and waits; an exception it raises there is raised
  // again here.
  void Synchronize(const TThreadMethod& method);

 private:
  static void ThreadProc(TThread* self);

  std::unique_ptr<std::thread> thread_;
  bool suspended_ = true;
  bool freeOnTerminate_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::exception_ptr fatal_;
};

#endif
