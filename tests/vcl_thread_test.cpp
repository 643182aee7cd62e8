// Threads: suspended creation, Synchronize onto the main thread (also from
// inside a nested event loop), exceptions carried back, self-deleting
// threads, and the end-of-program wait that must keep serving steps.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "vcl/Classes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBoundMs = 10000;

void EnsureApp() {
  static int argc = 1;
  static char name[] = "vcl_thread_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// Takes up the main thread's events until `done` holds or the bound passes.
bool PumpUntil(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kBoundMs);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs `body` as Execute; Synchronize is reachable through Sync.
class BodyThread : public TThread {
 public:
  explicit BodyThread(std::function<void(BodyThread&)> body, std::atomic<bool>* destroyed = nullptr)
      : TThread(true), body_(std::move(body)), destroyed_(destroyed) {}
  ~BodyThread() override {
    if (destroyed_) destroyed_->store(true);
  }
  void Sync(const TThreadMethod& m) { Synchronize(m); }

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(BodyThread&)> body_;
  std::atomic<bool>* destroyed_;
};

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }
  void TearDown() override { EXPECT_TRUE(TThread::WaitForAllThreads(kBoundMs)); }
};

TEST_F(ThreadTest, RunsOnlyOnceResumed) {
  std::atomic<int> runs{0};
  {
    // Never started: no thread to end when the object goes.
    BodyThread idle([&](BodyThread&) { ++runs; });
    EXPECT_TRUE(idle.Suspended());
  }
  BodyThread thread([&](BodyThread&) { ++runs; });
  EXPECT_TRUE(thread.Suspended());
  EXPECT_FALSE(thread.Finished());
  EXPECT_EQ(runs.load(), 0);
  thread.Resume();
  EXPECT_FALSE(thread.Suspended());
  ASSERT_TRUE(PumpUntil([&] { return thread.Finished(); }));
  EXPECT_EQ(runs.load(), 1);
  thread.SetSuspended(true);  // a started thread is not suspended again
  EXPECT_FALSE(thread.Suspended());
}

TEST_F(ThreadTest, SynchronizeRunsStepOnMainThreadAndWaitsForIt) {
  const auto mainId = std::this_thread::get_id();
  std::thread::id stepId, workerId;
  bool stepDone = false;
  bool doneWhenReturned = false;
  BodyThread thread([&](BodyThread& self) {
    workerId = std::this_thread::get_id();
    self.Sync([&] {
      stepId = std::this_thread::get_id();
      stepDone = true;
    });
    doneWhenReturned = stepDone;
  });
  thread.Resume();
  ASSERT_TRUE(PumpUntil([&] { return thread.Finished(); }));
  EXPECT_EQ(stepId, mainId);
  EXPECT_NE(workerId, mainId);
  EXPECT_TRUE(doneWhenReturned);
}

// A modal box runs its own loop; steps must run inside it.
TEST_F(ThreadTest, StepsAreServedInsideNestedEventLoop) {
  bool inNestedLoop = false;
  int stepsInNestedLoop = 0;
  BodyThread thread([&](BodyThread& self) {
    for (int i = 0; i < 3; ++i) self.Sync([&] { stepsInNestedLoop += inNestedLoop ? 1 : 0; });
  });

  QEventLoop modal;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (thread.Finished()) modal.quit();
  });
  poll.start(2);
  QTimer::singleShot(kBoundMs, &modal, &QEventLoop::quit);
  thread.Resume();
  inNestedLoop = true;
  modal.exec();
  inNestedLoop = false;
  ASSERT_TRUE(thread.Finished());
  EXPECT_EQ(stepsInNestedLoop, 3);
}

TEST_F(ThreadTest, ExceptionOfStepIsRaisedInThreadAndUncaughtOneIsKept) {
  String caught;
  BodyThread thread([&](BodyThread& self) {
    try {
      self.Sync([] { throw Exception("boom"); });
    } catch (const Exception& e) {
      caught = e.Message();
    }
    self.Sync([] { throw std::runtime_error("left Execute"); });
  });
  thread.Resume();
  ASSERT_TRUE(PumpUntil([&] { return thread.Finished(); }));
  EXPECT_EQ(caught, "boom");
  ASSERT_TRUE(thread.FatalException());
  try {
    std::rethrow_exception(thread.FatalException());
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "left Execute");
  }
}

TEST_F(ThreadTest, FreeOnTerminateDeletesItselfWhenExecuteReturns) {
  std::atomic<bool> destroyed{false};
  auto* thread = new BodyThread([](BodyThread&) { throw Exception("ends the thread"); }, &destroyed);
  thread->SetFreeOnTerminate(true);
  thread->Resume();
  ASSERT_TRUE(PumpUntil([&] { return destroyed.load(); }));
}

// The shape of the live preview at program end: a self-deleting thread
// that loops on Synchronize without pause, told to terminate while it is
// blocked waiting for the main thread, which is not in any event loop.
TEST_F(ThreadTest, WaitForAllThreadsServesThreadBlockedInSynchronize) {
  std::atomic<bool> destroyed{false};
  int steps = 0;
  auto* thread = new BodyThread(
      [&](BodyThread& self) {
        do {
          self.Sync([&] { ++steps; });
        } while (!self.Terminated());
      },
      &destroyed);
  thread->SetFreeOnTerminate(true);
  thread->Resume();
  thread->Terminate();
  EXPECT_TRUE(TThread::WaitForAllThreads(kBoundMs));
  EXPECT_TRUE(destroyed.load());
  EXPECT_GE(steps, 1);
}

TEST_F(ThreadTest, WaitForAllThreadsReportsThreadStillRunning) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  BodyThread thread([released](BodyThread&) { released.wait_for(std::chrono::milliseconds(kBoundMs)); });
  thread.Resume();
  EXPECT_FALSE(TThread::WaitForAllThreads(20));
  release.set_value();
  EXPECT_TRUE(TThread::WaitForAllThreads(kBoundMs));
}

}  // namespace
