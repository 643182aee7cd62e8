// The inspection window as the operator meets it, driven in-process on the
// simulated card: its layout, view and focus, the four buttons clicked for
// real, the message boxes they show, and the saved picture file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "SpacerCount.h"
#include "CrossLocate.h"
#include "cross_picture.h"
#include "Tfreeze.h"
#include "cepci32/Scene.h"
#include "cepci32/Testing.h"
#include "support/Files.h"
#include "support/MessageLog.h"
#include "support/StationWindow.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"
#include "vcl/FormIO.h"

using namespace test_support;
namespace fs = std::filesystem;

FREEZE_UNATTENDED_TEST_APPLICATION();

namespace {

using test_support::MessageLogPath;

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("FREEZE_DRIVE_D");
    boxes_ = std::make_unique<MessageLogCursor>(MessageLogPath());
    boxes_->Next();
    ASSERT_NO_FATAL_FAILURE(OpenStationWindow(form_));
    ASSERT_TRUE(WaitUntilLive(form_));
  }
  void TearDown() override { delete form_; }

  void Click(TButton* button) { ClickButton(button); }
  std::vector<LoggedBox> Boxes() { return boxes_->Next(); }
  QScrollArea* ScrollArea() { return form_->Widget()->window()->findChild<QScrollArea*>(); }

  Tfreeze* form_ = nullptr;
  std::unique_ptr<MessageLogCursor> boxes_;
};

TEST_F(Window, OpensAsLaidOutWithTheFocusOnTheFirstButton) {
  EXPECT_EQ(form_->Caption(), "freeze");
  EXPECT_EQ(form_->Left(), 192);
  EXPECT_EQ(form_->Top(), 106);
  EXPECT_EQ(form_->Width(), 449);
  EXPECT_EQ(form_->Height(), 457);
  ASSERT_TRUE(PumpUntil([&] { return form_->freeze->Focused(); }));
  // Focusing 計數spacers scrolled the view from (321, 72) to (321, 38).
  EXPECT_EQ(form_->ScrollX(), 321);
  EXPECT_EQ(form_->ScrollY(), 38);
  EXPECT_EQ(form_->freeze->Top(), 0);
  EXPECT_EQ(form_->Ceyes1->Left(), -321);
  EXPECT_EQ(form_->Ceyes1->Top(), -30);

  struct Placed {
    TControl* control;
    int contentLeft, contentTop, width, height;
  };
  const Placed layout[] = {
      {form_->Ceyes1, 0, 8, 640, 480},    {form_->freeze, 648, 38, 97, 43},  {form_->Button1, 648, 110, 97, 35},
      {form_->preview, 648, 176, 97, 41}, {form_->saveIMG, 648, 248, 97, 41}, {form_->Label2, 651, 336, 28, 19},
      {form_->Label1, 683, 336, 65, 17},  {form_->Label3, 651, 368, 27, 19}, {form_->Label4, 683, 368, 65, 17},
      {form_->Label6, 646, 400, 35, 20},  {form_->Label5, 686, 400, 65, 17},
  };
  for (const auto& p : layout) {
    SCOPED_TRACE(p.control->Name());
    EXPECT_EQ(p.control->Left() + form_->ScrollX(), p.contentLeft);
    EXPECT_EQ(p.control->Top() + form_->ScrollY(), p.contentTop);
    EXPECT_EQ(p.control->Width(), p.width);
    EXPECT_EQ(p.control->Height(), p.height);
  }
  EXPECT_EQ(form_->Label1->Caption(), "Label1");
  EXPECT_EQ(form_->Label4->Caption(), "Label4");
  EXPECT_EQ(form_->Label5->Caption(), "Label5");
  EXPECT_EQ(form_->freeze->Caption(), "計數spacers");
  EXPECT_EQ(form_->Label6->Caption(), "θ：");
  // The application's icon is the program's own 32 x 32 MAINICON.
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes().value(0), QSize(32, 32));
  EXPECT_EQ(form_->HorzScrollBar()->Range(), 751);
  EXPECT_EQ(form_->VertScrollBar()->Range(), 488);
}

// The window draws its captions from the font compiled into it, cut down to
// the form's characters, and maps no installed file of that face; each
// caption and label looks exactly as the installed face draws it.
TEST_F(Window, CaptionsComeFromTheCompiledInFontAsTheInstalledFaceDrawsThem) {
  const auto mapsInstalledFace = [] {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
      if (line.find("/arphic/") != std::string::npos) return true;
    return false;
  };
  const TControl* drawn[] = {form_->freeze, form_->preview, form_->saveIMG, form_->Button1,
                             form_->Label2, form_->Label3,  form_->Label6};
  const auto pictures = [&] {
    std::vector<QImage> taken;
    for (const TControl* control : drawn) taken.push_back(control->Widget()->grab().toImage());
    return taken;
  };
  const std::vector<QImage> compiledIn = pictures();
  EXPECT_FALSE(mapsInstalledFace());
  QFontDatabase::removeAllApplicationFonts();
  const std::vector<QImage> installed = pictures();
  EXPECT_TRUE(mapsInstalledFace());  // the comparison is with the installed face itself
  InstallFontResources();
  for (size_t i = 0; i < compiledIn.size(); ++i) {
    SCOPED_TRACE(drawn[i]->Name());
    EXPECT_EQ(compiledIn[i], installed[i]);
  }
}

TEST_F(Window, TabCyclesThroughTheButtonsInTabOrder) {
  ASSERT_TRUE(PumpUntil([&] { return form_->freeze->Focused(); }));
  const TButton* order[] = {form_->preview, form_->saveIMG, form_->Button1, form_->freeze};
  for (const TButton* next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(PumpUntil([&] { return next->Focused(); }, 2000)) << next->Name();
  }
}

TEST_F(Window, SpacerCountOnTheLiveSceneShowsItsGroundTruth) {
  Click(form_->freeze);
  EXPECT_FALSE(form_->Ceyes1->Preview());
  const auto truth = cepci32::sceneTruth(cepci32::currentSeed(), cepci32::currentFrameNumber());
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, "none");
  EXPECT_EQ(boxes[0].caption, "freeze");
  EXPECT_EQ(boxes[0].text, std::to_string(truth.countableSpacers));
  EXPECT_GT(truth.countableSpacers, 0);
}

// The count is laid out for the window's own frame, 640 x 480 at 3 bytes a
// pixel. A frame buffer at another bit count, or one holding fewer bytes than
// that frame, is left as it is: no box, no mark, the preview stopped.
TEST_F(Window, SpacerCountLeavesOtherFramesAlone) {
  struct Format {
    uint16_t width, height, bits;
  } formats[] = {{640, 480, 16}, {320, 240, 24}, {639, 480, 24}};
  for (const Format& f : formats) {
    SCOPED_TRACE(std::to_string(f.width) + "x" + std::to_string(f.height) + "@" + std::to_string(f.bits));
    TCeyes* eyes = form_->Ceyes1;
    eyes->SetBitCount(f.bits);
    eyes->SetCaptureSize(TCeyesSize(f.width, f.height));
    eyes->StopPreview();
    const std::vector<uint8_t> before(eyes->ImageBits, eyes->ImageBits + eyes->ImageSize());
    eyes->StartPreview();
    Click(form_->freeze);
    EXPECT_FALSE(eyes->Preview());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(std::vector<uint8_t>(eyes->ImageBits, eyes->ImageBits + eyes->ImageSize()), before);
  }
}

TEST_F(Window, CrossLocationFillsTheLabelsThenShowsItsMessage) {
  Click(form_->Button1);
  EXPECT_FALSE(form_->Ceyes1->Preview());
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const auto truth = cepci32::sceneTruth(cepci32::currentSeed(), cepci32::currentFrameNumber());
  // The centre lies within a few pixels of the scene's: the end rows are
  // exact, the run centres are halved integers.
  EXPECT_NEAR(std::stoi(form_->Label1->Caption()), truth.crossCentreX, 3);
  EXPECT_NEAR(std::stoi(form_->Label4->Caption()), truth.crossCentreY, 3);
  // Which message, and every text, is the measurement's own on that frame,
  // rendered in memory.
  CrossPicture frame;
  cepci32::renderSceneFrame(cepci32::currentSeed(), cepci32::currentFrameNumber(), frame.bits());
  const CrossResult expected = LocateCross(frame);
  EXPECT_EQ(boxes[0].text, expected.message);
  EXPECT_EQ(form_->Label1->Caption(), expected.xText);
  EXPECT_EQ(form_->Label4->Caption(), expected.yText);
  EXPECT_EQ(form_->Label5->Caption(), expected.upright ? std::string("Label5") : expected.thetaText);
}

TEST_F(Window, RecaptureMakesTheFrozenPictureLiveAgain) {
  Click(form_->freeze);
  Boxes();
  const uint64_t frozenAt = cepci32::currentFrameNumber();
  test_support::PumpFor(150);
  EXPECT_EQ(cepci32::currentFrameNumber(), frozenAt);
  Click(form_->preview);
  EXPECT_TRUE(PumpUntil([&] { return cepci32::currentFrameNumber() > frozenAt; }));
  Click(form_->preview);  // already live: nothing changes
  EXPECT_TRUE(form_->Ceyes1->Preview());
  EXPECT_TRUE(Boxes().empty());
}

// What a box on screen showed while it was open.
struct ShownBox {
  bool seen = false;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title, text;
  uint64_t framesWhileOpen = 0;
};

// Clicks `button` with the message log off, so a real modal box opens;
// reads it once it is up, lets it stay open for a while, then presses OK.
ShownBox ClickAndReadTheBox(TButton* button) {
  const char* log = getenv("FREEZE_MESSAGE_LOG");
  const std::string saved = log ? log : "";
  unsetenv("FREEZE_MESSAGE_LOG");
  ShownBox shown;
  QTimer poll;
  uint64_t frameAtOpen = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (!shown.seen) {
      shown.seen = true;
      shown.icon = box->icon();
      shown.title = box->windowTitle();
      shown.text = box->text();
      frameAtOpen = cepci32::currentFrameNumber();
      return;
    }
    // Keep the box open until the preview has had time for several cycles.
    if (cepci32::currentFrameNumber() < frameAtOpen + 3 && poll.property("ticks").toInt() < 40) {
      poll.setProperty("ticks", poll.property("ticks").toInt() + 1);
      return;
    }
    shown.framesWhileOpen = cepci32::currentFrameNumber() - frameAtOpen;
    box->button(QMessageBox::Ok)->click();
  });
  poll.start(25);
  // Bounded: should the box never come up, this timer closes it anyway.
  QTimer::singleShot(10000, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(0);
  });
  ClickButton(button);
  poll.stop();
  if (!saved.empty()) setenv("FREEZE_MESSAGE_LOG", saved.c_str(), 1);
  return shown;
}

TEST_F(Window, RealBoxesShowTheirTextsWhileTheMainThreadServesThePreview) {
  // The count in the plain box: no icon, the title as caption; the picture
  // stays frozen behind it.
  const ShownBox count = ClickAndReadTheBox(form_->freeze);
  ASSERT_TRUE(count.seen);
  EXPECT_EQ(count.icon, QMessageBox::NoIcon);
  EXPECT_EQ(count.title.toStdString(), "freeze");
  const auto truth = cepci32::sceneTruth(cepci32::currentSeed(), cepci32::currentFrameNumber());
  EXPECT_EQ(count.text.toStdString(), std::to_string(truth.countableSpacers));
  EXPECT_EQ(count.framesWhileOpen, 0u);

  // An error box over the live picture: stop icon, the message with its
  // "."; the live picture keeps moving behind it.
  Click(form_->preview);
  const ShownBox error = ClickAndReadTheBox(form_->saveIMG);  // drive d: is not mapped
  ASSERT_TRUE(error.seen);
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_EQ(error.title.toStdString(), "freeze");
  EXPECT_EQ(error.text.toStdString(), "Cannot create file d:/temp/bu.bmp.");
  EXPECT_GE(error.framesWhileOpen, 3u);
}

// Enter and Return click the focused button as Space does, though no button
// is a default button: at start the focus is on 計數spacers, so either key
// counts. A real box answers the same key itself: it closes, and the key
// clicks nothing behind it.
TEST_F(Window, ReturnAndEnterClickTheFocusedButton) {
  ASSERT_TRUE(PumpUntil([&] { return form_->freeze->Focused(); }));
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, Qt::NoModifier},
                                                             {Qt::Key_Enter, Qt::KeypadModifier}};
  for (const auto& [key, modifiers] : keys) {
    SCOPED_TRACE(key);
    form_->Ceyes1->StartPreview();
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    EXPECT_FALSE(form_->Ceyes1->Preview());
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const auto truth = cepci32::sceneTruth(cepci32::currentSeed(), cepci32::currentFrameNumber());
    EXPECT_EQ(boxes[0].text, std::to_string(truth.countableSpacers));
  }

  const char* log = getenv("FREEZE_MESSAGE_LOG");
  const std::string saved = log ? log : "";
  unsetenv("FREEZE_MESSAGE_LOG");
  int boxesShown = 0;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    ++boxesShown;
    QTest::keyClick(box, Qt::Key_Return);
  });
  answer.start(25);
  // Bounded: should Return not close the box, this closes it anyway.
  QTimer::singleShot(10000, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(0);
  });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  test_support::PumpFor(200);  // a second box, should the key reach the button, would open here
  answer.stop();
  setenv("FREEZE_MESSAGE_LOG", saved.c_str(), 1);
  EXPECT_EQ(boxesShown, 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

class Saving : public Window {
 protected:
  fs::path File() const { return drive_.path() / "temp" / "bu.bmp"; }
  void MapDrive(bool withFolder = true) {
    if (withFolder) fs::create_directories(drive_.path() / "temp");
    setenv("FREEZE_DRIVE_D", drive_.str().c_str(), 1);
  }
  TempDir drive_;
};

TEST_F(Saving, WritesTheFrozenFrameWithItsMarks) {
  MapDrive();
  Click(form_->freeze);  // frozen, with the spacer marks in the frame buffer
  Boxes();
  Click(form_->saveIMG);
  EXPECT_TRUE(Boxes().empty());
  const auto bytes = ReadFile(File());
  ASSERT_EQ(bytes.size(), 921654u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(std::memcmp(bytes.data() + 54, form_->Ceyes1->ImageBits, 921600), 0);
  EXPECT_FALSE(form_->Ceyes1->Preview());  // saving leaves the picture frozen
}

TEST_F(Saving, SecondSaveReplacesTheFirstWithItsOwnFrame) {
  MapDrive();
  Click(form_->saveIMG);  // live
  const auto first = ReadFile(File());
  form_->Ceyes1->StopPreview();
  std::memset(form_->Ceyes1->ImageBits, 0x42, 921600);
  Click(form_->saveIMG);
  const auto second = ReadFile(File());
  ASSERT_EQ(second.size(), 921654u);
  EXPECT_NE(first, second);
  EXPECT_EQ(second[54], 0x42);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(drive_.path() / "temp"), fs::directory_iterator()), 1);
}

TEST_F(Saving, WithoutDriveOrFolderShowsTheErrorAndGoesOn) {
  for (bool driveSet : {false, true}) {
    SCOPED_TRACE(driveSet ? "no folder" : "no drive");
    if (driveSet) MapDrive(false);
    Click(form_->saveIMG);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, "stop");
    EXPECT_EQ(boxes[0].text, "Cannot create file d:/temp/bu.bmp.");
    EXPECT_FALSE(fs::exists(File()));
    // The live picture keeps running.
    const uint64_t frame = cepci32::currentFrameNumber();
    EXPECT_TRUE(PumpUntil([&] { return cepci32::currentFrameNumber() > frame; }));
  }
}

TEST_F(Saving, FullDiskKeepsTheLastGoodPicture) {
  MapDrive();
  Click(form_->saveIMG);
  const auto good = ReadFile(File());
  ASSERT_EQ(good.size(), 921654u);
  form_->Ceyes1->StopPreview();
  std::memset(form_->Ceyes1->ImageBits, 0x11, 921600);
  // A file-size limit makes writes fail part-way, as a full disk does.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 100000;
  setrlimit(RLIMIT_FSIZE, &small);
  Click(form_->saveIMG);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Stream write error.");
  EXPECT_EQ(ReadFile(File()), good);
  EXPECT_EQ(std::distance(fs::directory_iterator(drive_.path() / "temp"), fs::directory_iterator()), 1);
}

TEST_F(Window, StoredFormHoldsWhatTheCardReportsAndLoadsBack) {
  const String stored = WriteComponent(form_);
  for (const char* line : {"Saturation = 1", "HorzCenter = 4", "VertCenter = 2", "Brightness = 50", "Contrast = 50",
                           "Hue = 50", "VideoStandard = cvsNTSC", "CaptureMode = ccmAuto", "ImageFlip = True",
                           "AdaptSourceSize = True", "Preview = True", "BitCount = 24", "OnClick = freezeClick"}) {
    EXPECT_NE(stored.find(line), String::npos) << line;
  }
  // A property a class publishes again is stored once: one TabOrder a button.
  size_t tabOrders = 0;
  for (size_t at = stored.find("TabOrder ="); at != String::npos; at = stored.find("TabOrder =", at + 1)) ++tabOrders;
  EXPECT_EQ(tabOrders, 4u);
  // Zero values are left out: the constructor's value stays in force for them.
  for (const char* absent : {"VideoSource", "AutoSize", "Field", "AcqInterlace", "ErrorDiffusion", "HorizontalFilter"}) {
    EXPECT_EQ(stored.find(String("    ") + absent + " ="), String::npos) << absent;
  }
  // Loading the stored form again gives a window that stores the same text.
  delete form_;
  form_ = nullptr;
  static String kept;  // the resource registry keeps the pointer
  kept = stored;
  RegisterFormResource("TFREEZE", kept.c_str());
  auto* again = new Tfreeze(Application);
  EXPECT_EQ(WriteComponent(again), stored);
  form_ = again;
  form_->Show();
}

}  // namespace
