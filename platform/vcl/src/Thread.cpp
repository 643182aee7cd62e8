// Threads and the hand-over of steps to the main thread.
//
// A thread that calls Synchronize queues a request and wakes the main thread
// through Qt's event queue, so the step runs wherever the main thread takes
// up its events: its own loop, a modal box's loop, or processEvents. The
// main thread never blocks on a thread without serving that queue (see
// WaitForAllThreads and ~TThread): a thread stuck in Synchronize would
// otherwise never end.
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <vector>

#include "vcl/Classes.h"

namespace {

struct SyncRequest {
  const TThread::TThreadMethod* method = nullptr;
  bool done = false;
  std::exception_ptr error;
};

// Shared by every thread. Never destroyed: a thread still blocked in
// Synchronize when the process exits must not wake up on a destroyed
// mutex. The pointer stays reachable, so leak checkers do not report it.
struct SyncState {
  std::mutex mutex;
  std::condition_variable mainWake;  // a request was queued or a thread ended
  std::condition_variable served;    // a request was run
  // Vectors, not deques: a deque allocates even when empty, so each swap
  // below would allocate. Serving hands the queue's storage back and
  // forth with `spare`, so a steady stream of hand-overs allocates nothing.
  std::vector<SyncRequest*> queue;
  // Only the main thread, the one thread that serves, touches it.
  std::vector<SyncRequest*> spare;
  int running = 0;  // threads started whose ThreadProc has not returned
};

SyncState& State() {
  static SyncState* state = new SyncState;
  return *state;
}

// Static initialisation runs on the process's first thread; that is the main
// thread whenever no QCoreApplication exists to say otherwise.
const std::thread::id kLoadThread = std::this_thread::get_id();

bool OnMainThread() {
  if (QCoreApplication* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
  return std::this_thread::get_id() == kLoadThread;
}

// How long the main thread sleeps between looks at the queue while it waits
// for threads; a queued request wakes it earlier.
constexpr std::chrono::milliseconds kServeSlice(10);

// Wake-ups go through the application object, which the main thread may be
// destroying at the same moment (at program end, while a thread still
// hands over steps). The application's destructor calls ApplicationClosing before
// the object goes; once it has run, no thread posts to that object again.
//
// A process has one application object, made at its start and destroyed at
// its end; after that end nothing wakes the main thread, and hand-overs are
// served only where it serves them itself (ProcessMessages, the waits for
// threads).
struct WakeTarget {
  std::mutex mutex;
  bool watching = false;          // the closing routine is registered with Qt
  bool closing = false;           // the application's destructor has begun
  QObject* dispatcher = nullptr;  // receives the wake-ups, on the main thread
};

// The wake-up event. It is posted at low priority, behind the repaint
// requests the last step made (Qt posts those at low priority too), so a
// thread that hands over its next step at once cannot starve the paint of
// the frame its last step grabbed.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Qt deletes a posted event once delivered, so each wake-up is a new event.
// Its storage comes from a free list instead of the heap: a thread handing
// over step after step (the preview loop of a frozen station does, all the
// time) then costs no allocation per step.
class WakeEvent : public QEvent {
 public:
  WakeEvent() : QEvent(kWakeEvent) {}
  static void* operator new(std::size_t size) {
    {
      std::lock_guard<std::mutex> lock(Pool().mutex);
      if (size == sizeof(WakeEvent) && !Pool().free.empty()) {
        void* block = Pool().free.back();
        Pool().free.pop_back();
        return block;
      }
    }
    return ::operator new(size);
  }
  static void operator delete(void* block, std::size_t size) {
    if (size == sizeof(WakeEvent)) {
      std::lock_guard<std::mutex> lock(Pool().mutex);
      if (Pool().free.size() < kKept) {
        Pool().free.push_back(block);
        return;
      }
    }
    ::operator delete(block);
  }

 private:
  static constexpr std::size_t kKept = 64;  // more than are ever pending at once
  struct FreeList {
    std::mutex mutex;
    std::vector<void*> free;
    FreeList() { free.reserve(kKept); }
  };
  // Never destroyed, as the state above: an event may be freed at exit.
  static FreeList& Pool() {
    static FreeList* pool = new FreeList;
    return *pool;
  }
};

class SyncDispatcher : public QObject {
 public:
  using QObject::QObject;
  bool event(QEvent* e) override {
    if (e->type() != kWakeEvent) return QObject::event(e);
    TThread::ServeSynchronized();
    return true;
  }
};

WakeTarget& Target() {
  static WakeTarget* target = new WakeTarget;
  return *target;
}

void ApplicationClosing() {
  std::lock_guard<std::mutex> lock(Target().mutex);
  Target().closing = true;
  Target().dispatcher = nullptr;  // a child of the application: it goes with it
}

// The application that is alive now, with its end watched; nullptr when
// there is none or it is ending. Called with the target's mutex held.
QCoreApplication* LiveApplication(WakeTarget& target) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || target.closing) return nullptr;
  if (!target.watching) {
    target.watching = true;
    qAddPostRoutine(&ApplicationClosing);
  }
  return app;
}

// Called on the main thread when a thread object is created, so that the
// dispatcher is made there and lives there.
void NoteLiveApplication() {
  WakeTarget& target = Target();
  std::lock_guard<std::mutex> lock(target.mutex);
  QCoreApplication* app = LiveApplication(target);
  if (app && !target.dispatcher) target.dispatcher = new SyncDispatcher(app);
}

void WakeMainThread() {
  WakeTarget& target = Target();
  // Held while posting, so the application's destructor waits for a post in
  // progress before it goes on.
  std::lock_guard<std::mutex> lock(target.mutex);
  QCoreApplication* app = LiveApplication(target);
  if (!app) return;
  if (target.dispatcher) {
    QCoreApplication::postEvent(target.dispatcher, new WakeEvent, Qt::LowEventPriority);
  } else {
    // A thread made off the main thread, or before the application existed.
    QMetaObject::invokeMethod(app, [] { TThread::ServeSynchronized(); }, Qt::QueuedConnection);
  }
}

}  // namespace

TThread::TThread(bool CreateSuspended) {
  (void)State();
  if (OnMainThread()) NoteLiveApplication();
  // Starting here runs Execute while a derived class may still be under
  // construction; classes with state of their own create suspended and
  // resume once constructed.
  if (!CreateSuspended) SetSuspended(false);
}

TThread::~TThread() {
  if (!thread_) return;
  if (thread_->get_id() == std::this_thread::get_id()) {
    // FreeOnTerminate: the thread deletes its own object on the way out.
    thread_->detach();
    return;
  }
  Terminate();
  if (OnMainThread()) {
    while (!Finished()) {
      ServeSynchronized();
      std::unique_lock<std::mutex> lock(State().mutex);
      State().mainWake.wait_for(lock, kServeSlice, [this] { return !State().queue.empty() || Finished(); });
    }
  }
  thread_->join();
}

void TThread::SetSuspended(bool suspended) {
  if (suspended || thread_) {
    // A started thread keeps running: there is no safe way to stop a
    // thread in the middle of its work.
    return;
  }
  suspended_ = false;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    ++State().running;
  }
  // The thread may finish and delete this object (FreeOnTerminate) at any
  // moment; it waits until thread_ is assigned so that its own destructor
  // sees the std::thread it has to detach.
  std::promise<void> assigned;
  std::shared_future<void> ready = assigned.get_future().share();
  thread_ = std::make_unique<std::thread>([this, ready] {
    ready.wait();
    ThreadProc(this);
  });
  assigned.set_value();
}

void TThread::ThreadProc(TThread* self) {
  try {
    self->Execute();
  } catch (...) {
    self->fatal_ = std::current_exception();
  }
  // Read before Finished is set: from then on the owner may delete the object.
  const bool freeSelf = self->freeOnTerminate_;
  self->finished_.store(true);
  if (freeSelf) delete self;
  // Wakes WaitForAllThreads and an owner waiting in ~TThread.
  std::lock_guard<std::mutex> lock(State().mutex);
  --State().running;
  State().mainWake.notify_all();
}

void TThread::Synchronize(const TThreadMethod& method) {
  if (OnMainThread()) {
    method();
    return;
  }
  SyncRequest request;
  request.method = &method;
  SyncState& state = State();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.queue.push_back(&request);
    state.mainWake.notify_all();
  }
  WakeMainThread();
  std::unique_lock<std::mutex> lock(state.mutex);
  state.served.wait(lock, [&request] { return request.done; });
  lock.unlock();
  if (request.error) std::rethrow_exception(request.error);
}

void TThread::ServeSynchronized() {
  SyncState& state = State();
  // Only the requests waiting now: a thread that queues its next step as
  // soon as the last one returns would otherwise keep this loop going
  // forever.
  std::vector<SyncRequest*> batch;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    batch.swap(state.queue);
    state.queue.swap(state.spare);  // the queue goes on in the spare storage
  }
  for (SyncRequest* request : batch) {
    try {
      (*request->method)();
    } catch (...) {
      request->error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      request->done = true;
    }
    // After the unlock: a waiter woken under the lock would only block on
    // it again, a second sleep and wake-up for every step. The condition
    // lives in the shared state, so the request may already be gone.
    state.served.notify_all();
  }
  // The batch's storage becomes the spare for the next turn. A step that
  // served hand-overs itself (a box's loop) may have left a spare already.
  // No lock: the spare is the main thread's alone, and taking the lock here
  // would meet the thread just served as it takes it to hand over its next
  // step.
  batch.clear();
  if (batch.capacity() > state.spare.capacity()) state.spare.swap(batch);
}

bool TThread::WaitForAllThreads(int timeoutMs) {
  SyncState& state = State();
  const bool serve = OnMainThread();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  for (;;) {
    if (serve) ServeSynchronized();
    std::unique_lock<std::mutex> lock(state.mutex);
    if (state.running == 0) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    const auto slice = std::min<std::chrono::steady_clock::duration>(kServeSlice, deadline - now);
    state.mainWake.wait_for(lock, slice, [&] { return state.running == 0 || (serve && !state.queue.empty()); });
  }
}
