// The start-up helper threads: which priority each runs at, and that the
// main thread never waits on a helper kept behind it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "StartupTask.h"

namespace {

using namespace std::chrono_literals;

int OwnNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

// Waits up to five seconds for `done`, so a helper that never runs fails the
// test instead of hanging it.
template <class Done>
bool Eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(StartupTask, AHelperBehindTheMainThreadRunsAtTheLowestPriorityAndTheMainThreadKeepsItsOwn) {
  const int mainNice = OwnNice();
  const std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<int> helperNice{-100};
  vcl::StartupTask task;
  task.StartBehindMainThread([&] {
    if (std::this_thread::get_id() != mainThread) helperNice = OwnNice();
  });
  ASSERT_TRUE(Eventually([&] { return helperNice != -100; }));
  task.Await();
  EXPECT_EQ(helperNice, 19);
  EXPECT_EQ(OwnNice(), mainNice);
}

TEST(StartupTask, TheMainThreadDoesTheWorkItselfRatherThanWaitForAHelperBehindIt) {
  const std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<bool> release{false}, helperStarted{false};
  std::atomic<int> runsOnMain{0}, runsOnHelper{0};
  vcl::StartupTask task;
  task.StartBehindMainThread([&] {
    if (std::this_thread::get_id() == mainThread) {
      ++runsOnMain;
      return;
    }
    helperStarted = true;
    // A helper that gets no time; held at most five seconds, so a main
    // thread that waits for it ends the test instead of hanging it.
    Eventually([&] { return release.load(); });
    ++runsOnHelper;
  });
  ASSERT_TRUE(Eventually([&] { return helperStarted.load(); }));
  task.Await();  // returns with the work done, the helper still held
  EXPECT_EQ(runsOnMain, 1);
  EXPECT_EQ(runsOnHelper, 0);
  task.Await();  // the result is there: neither waits nor works again
  EXPECT_EQ(runsOnMain, 1);
  release = true;
  EXPECT_TRUE(Eventually([&] { return runsOnHelper == 1; }));
}

TEST(StartupTask, APlainHelperRunsAtTheMainThreadsPriorityAndIsWaitedFor) {
  // The threads a plain helper's work starts inherit its priority: the main
  // thread's. However long the work takes, it is waited for.
  const int mainNice = OwnNice();
  std::atomic<int> plainNice{-100};
  std::atomic<bool> plainDone{false};
  vcl::StartupTask plain;
  plain.Start([&] {
    plainNice = OwnNice();
    std::this_thread::sleep_for(50ms);
    plainDone = true;
  });
  plain.Await();
  EXPECT_TRUE(plainDone);
  EXPECT_EQ(plainNice, mainNice);
}

TEST(StartupTask, AwaitWithoutAStartReturnsAtOnce) {
  vcl::StartupTask task;
  task.Await();
  task.Await();
}

}  // namespace
