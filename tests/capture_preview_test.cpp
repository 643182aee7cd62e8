// The live preview: cycles handed to the main thread, frozen and live
// states, failed grabs, the per-frame event, and a control destroyed while a
// cycle is already handed over.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <memory>

#include "RecordingCard.h"
#include "TCeyes.h"
#include "support/MessageLog.h"
#include "support/TestApplication.h"

FREEZE_UNATTENDED_TEST_APPLICATION();

using recording_card::Card;
using recording_card::Reset;
using recording_card::Script;
using test_support::PumpFor;
using test_support::PumpUntil;

namespace {

TEST(LivePreview, GrabsOnTheMainThreadWhileLive) {
  Reset();
  TCeyes eyes(nullptr);
  int events = 0;
  uint8_t seen = 0;
  eyes.OnReceiveImage = TNotifyEvent([&](TObject* sender) {
    EXPECT_EQ(sender, &eyes);
    ++events;
    seen = eyes.ImageBits[0];  // the new frame is already in place
  });
  EXPECT_FALSE(eyes.ControlStyle().Contains(csOpaque));
  ASSERT_TRUE(PumpUntil([&] { return events >= 3; }));
  EXPECT_EQ(seen, static_cast<uint8_t>(Card().grabs & 0xFF));
  EXPECT_TRUE(eyes.ControlStyle().Contains(csOpaque));
}

TEST(LivePreview, FrozenPictureIsNotGrabbedUntilStarted) {
  Reset();
  TCeyes eyes(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Card().grabs >= 1; }));
  eyes.StopPreview();
  const int grabs = Card().grabs;
  PumpFor(200);
  EXPECT_EQ(Card().grabs, grabs);
  eyes.StartPreview();
  EXPECT_TRUE(PumpUntil([&] { return Card().grabs > grabs; }));
}

TEST(LivePreview, FailingGrabFiresNothingAndStaysTransparent) {
  Script script;
  script.grabResult = 5;
  Reset(script);
  TCeyes eyes(nullptr);
  int events = 0;
  eyes.OnReceiveImage = TNotifyEvent([&](TObject*) { ++events; });
  PumpFor(200);
  EXPECT_EQ(events, 0);
  EXPECT_FALSE(eyes.ControlStyle().Contains(csOpaque));
}

TEST(LivePreview, HandlerThatStopsThePreviewEndsTheGrabs) {
  Reset();
  TCeyes eyes(nullptr);
  int events = 0;
  eyes.OnReceiveImage = TNotifyEvent([&](TObject*) {
    ++events;
    eyes.StopPreview();
  });
  ASSERT_TRUE(PumpUntil([&] { return events == 1; }));
  PumpFor(150);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(Card().grabs, 1);
  EXPECT_TRUE(eyes.ControlStyle().Contains(csOpaque));  // the seen frame is still shown
}

// A handler that fails is reported as a failing click handler is, in a stop
// box, and the preview goes on; the control, destroyed later, still owns a
// live thread to release.
TEST(LivePreview, FailingHandlerShowsTheErrorBoxAndThePreviewGoesOn) {
  Reset();
  test_support::MessageLogCursor boxes(test_support::MessageLogPath());
  boxes.Next();
  {
    TCeyes eyes(nullptr);
    int events = 0;
    eyes.OnReceiveImage = TNotifyEvent([&](TObject*) {
      if (++events == 1) throw Exception("No place for this frame");
    });
    ASSERT_TRUE(PumpUntil([&] { return events >= 3; }));
    EXPECT_TRUE(eyes.ControlStyle().Contains(csOpaque));
  }
  PumpFor(100);
  const auto logged = boxes.Next();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].icon, "stop");
  EXPECT_EQ(logged[0].text, "No place for this frame.");
  EXPECT_EQ(Card().grabsAfterExit, 0);
  EXPECT_TRUE(TThread::WaitForAllThreads(2000));
}

TEST(LivePreview, FailedGrabRequestsNoRepaint) {
  Script script;
  script.grabResult = 1;
  Reset(script);
  QWidget window;
  window.resize(400, 300);
  TCeyes eyes(nullptr);
  eyes.Widget()->setParent(&window);
  window.show();
  PumpFor(100);
  int paints = 0;
  struct PaintCounter : QObject {
    int* n;
    explicit PaintCounter(int* count) : n(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*n;
      return false;
    }
  } counter(&paints);
  eyes.Widget()->installEventFilter(&counter);
  PumpFor(200);
  EXPECT_EQ(paints, 0);
  Card().script.grabResult = 0;  // now frames arrive and each asks for a repaint
  EXPECT_TRUE(PumpUntil([&] { return paints > 0; }));
  eyes.Widget()->removeEventFilter(&counter);
  eyes.Widget()->setParent(nullptr);
}

TEST(LivePreview, DesignModeThreadNeverRuns) {
  Reset();
  // A designer sets design mode on the owner, which hands it to the
  // components it creates before their constructors run.
  TComponent designer(nullptr);
  designer.SetDesigning(true);
  auto* eyes = new TCeyes(&designer);
  ASSERT_TRUE(eyes->ComponentState().Contains(csDesigning));
  PumpFor(150);
  EXPECT_EQ(Card().grabs, 0);
}

TEST(LivePreview, NoCycleRunsAgainstADestroyedControl) {
  Reset();
  auto eyes = std::make_unique<TCeyes>(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Card().grabs >= 2; }));
  // The thread is now waiting with its next cycle handed to the main thread.
  eyes.reset();
  PumpFor(200);  // serve that cycle and any that would follow
  EXPECT_EQ(Card().grabsAfterExit, 0);
  EXPECT_TRUE(TThread::WaitForAllThreads(2000));
}

// The control destroyed the moment its thread is released from a cycle: the
// thread then looks at its flag between cycles, sees it set and frees itself
// with no hand-over in between. Under the sanitizers, a destructor that still
// reads the thread after telling it to end can show as a use after free or a
// race (when the thread wins the few instructions in between).
TEST(LivePreview, ControlDestroyedBetweenCyclesLetsTheThreadGo) {
  Reset();
  auto eyes = std::make_unique<TCeyes>(nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    const int grabs = Card().grabs;
    TThread::ServeSynchronized();  // runs the cycle waiting now, if any
    if (Card().grabs == grabs) return false;
    eyes.reset();
    return true;
  }));
  PumpFor(100);
  EXPECT_EQ(Card().grabsAfterExit, 0);
  EXPECT_TRUE(TThread::WaitForAllThreads(2000));
}

}  // namespace
