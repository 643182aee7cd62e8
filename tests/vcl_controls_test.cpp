// Controls on a form: labels fitting their text, fonts taken from the
// parent, clicks whose handlers fail, and graphic controls painting.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "vcl/Dialogs.h"
#include "vcl/StdCtrls.h"
#include "support/MessageLog.h"
#include "support/TestApplication.h"

namespace fs = std::filesystem;

// These tests drive the library's controls on a form and check them through their properties, the
// Qt widgets beneath, rendered pixels and the message box log. The fixture gives each test a form
// of its own, which is both owner and parent of the controls added to it. Painting is checked
// either with grab(), which renders a widget at once, or on a shown window, where a test must
// first wait for exposure. Tests that read the log call Next() once beforehand to skip entries
// left by earlier tests.
FREEZE_UNATTENDED_TEST_APPLICATION();

namespace {

using test_support::MessageLogPath;

// The aliases below all name this one class; each only gives its tests a suite name of their own.
class OnAForm : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = new TForm(Application);
    form_->SetBounds(0, 0, 300, 200);
  }
  // The form owns what Add() made and destroys it too, so a test must not delete a control itself.
  void TearDown() override { delete form_; }
  // C needs a constructor that takes its owner. Ownership alone would not show the control;
  // SetParent places it on the form.
  template <class C>
  C* Add() {
    C* control = new C(form_);
    control->SetParent(form_);
    return control;
  }
  TForm* form_ = nullptr;
};

using Labels = OnAForm;

TEST_F(Labels, KeepTheStoredSizeUntilTheTextFirstChanges) {
  TLabel* label = Add<TLabel>();
  // While loading, a caption must not trigger auto-sizing, or the stored 65 x 17 would be lost
  // before the form is ever shown.
  label->BeginLoading();
  label->SetBounds(10, 20, 65, 17);
  label->SetCaption("Label1");
  label->EndLoading();
  EXPECT_EQ(label->Width(), 65);
  EXPECT_EQ(label->Height(), 17);

  label->SetCaption("Label1");  // the same text is no change
  EXPECT_EQ(label->Width(), 65);

  label->SetCaption("123.456789");
  // Measuring with the label's own font keeps the expected size right whatever fonts the machine
  // has.
  const QFontMetrics metrics(label->Font()->ToQFont());
  EXPECT_EQ(label->Width(), metrics.horizontalAdvance("123.456789"));
  EXPECT_EQ(label->Height(), metrics.height());
  EXPECT_EQ(label->Left(), 10);
  EXPECT_EQ(label->Top(), 20);

  // With auto-size off, the much shorter "1" leaves the width of the previous text in place.
  label->SetAutoSize(false);
  label->SetCaption("1");
  EXPECT_EQ(label->Width(), metrics.horizontalAdvance("123.456789"));
}

TEST_F(Labels, NeverTakeTheFocusAndAreOpaqueUnlessTransparent) {
  TLabel* label = Add<TLabel>();
  EXPECT_EQ(label->Widget()->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(label->ControlStyle().Contains(csOpaque));
  EXPECT_TRUE(label->Widget()->testAttribute(Qt::WA_OpaquePaintEvent));
  // An opaque widget promises Qt to fill its whole area, so Qt skips the background. A transparent
  // label must withdraw that promise, or stale pixels would show around its text.
  label->SetTransparent(true);
  EXPECT_FALSE(label->Widget()->testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(Labels, PaintTheirTextOnTheFormColour) {
  form_->SetColor(clWhite);
  TLabel* label = Add<TLabel>();
  label->SetBounds(0, 0, 40, 20);
  label->Font()->SetColor(clRed);
  label->Font()->SetHeight(-16);
  label->SetCaption("W");
  const QImage picture = label->Widget()->grab().toImage();
  int red = 0, white = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      // The mask drops the alpha byte, so that only red, green and blue are compared.
      const QRgb p = picture.pixel(x, y) & 0xFFFFFF;
      red += p == 0xFF0000;
      white += p == 0xFFFFFF;
    }
  // Smoothed glyph edges are neither pure red nor pure white, hence the loose limits. The new
  // caption has resized the label, so half is taken of the picture's real size, not of 40 x 20.
  EXPECT_GT(red, 0);
  EXPECT_GT(white, picture.width() * picture.height() / 2);
}

using Fonts = OnAForm;

TEST_F(Fonts, FollowTheParentUntilSetOnTheControl) {
  TButton* button = Add<TButton>();
  form_->Font()->SetHeight(-20);
  EXPECT_TRUE(button->ParentFont());
  EXPECT_EQ(button->Font()->Height(), -20);
  EXPECT_EQ(button->Widget()->font().pixelSize(), 20);

  // Changing any one attribute detaches the whole font: the height stays at -20 below although
  // only the colour was set.
  button->Font()->SetColor(clRed);
  EXPECT_FALSE(button->ParentFont());
  form_->Font()->SetHeight(-30);
  EXPECT_EQ(button->Font()->Height(), -20);

  // Following the parent again replaces the font entirely, so the red set above is gone as well.
  button->SetParentFont(true);
  EXPECT_EQ(button->Font()->Height(), -30);
  EXPECT_EQ(button->Font()->Color(), clWindowText);
}

TEST_F(Fonts, AreStoredOnlyWhenTheControlsOwn) {
  TLabel* label = Add<TLabel>();
  const TPropInfo* font = label->ClassInfo()->FindProperty("Font");
  ASSERT_NE(font, nullptr);
  // The getter returns null for a font taken from the parent, which leaves nothing to store for
  // it.
  EXPECT_EQ(font->GetObject(label), nullptr);
  label->BeginLoading();  // the loader sets sub-properties through it
  EXPECT_EQ(font->GetObject(label), label->Font());
  label->EndLoading();
  label->Font()->SetStyle(TFontStyles{fsBold});
  EXPECT_EQ(font->GetObject(label), label->Font());
}

using Clicks = OnAForm;

TEST_F(Clicks, AFailingHandlerShowsTheErrorBoxAndTheProgramGoesOn) {
  test_support::MessageLogCursor boxes(MessageLogPath());
  boxes.Next();
  TButton* button = Add<TButton>();
  int clicks = 0;
  // The handler captures this by reference, so changing it between clicks selects how the next
  // click ends.
  const char* failure = "exception";
  button->OnClick = [&](TObject* sender) {
    ++clicks;
    EXPECT_EQ(sender, button);
    if (std::string(failure) == "exception") throw EWriteError();
    if (std::string(failure) == "std") throw std::runtime_error("bad things");
  };
  auto* push = static_cast<QPushButton*>(button->Widget());
  // click() runs the handler before returning, so an exception not caught on the way would end the
  // test here.
  push->click();
  failure = "std";
  push->click();
  failure = "none";
  push->click();
  EXPECT_EQ(clicks, 3);
  const auto logged = boxes.Next();
  // Three clicks but two boxes: the last click succeeds and logs nothing.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].icon, "stop");
  EXPECT_EQ(logged[0].caption, Application->Title());
  EXPECT_EQ(logged[0].text, "Stream write error.");
  // A standard exception's text gains a closing full stop, from "bad things" to "bad things.".
  EXPECT_EQ(logged[1].text, "bad things.");
}

TEST(MessageBoxes, AreLoggedOneEscapedLineEachWhenUnattended) {
  test_support::MessageLogCursor boxes(MessageLogPath());
  boxes.Next();
  ShowMessage("count\t12\nend");
  EXPECT_EQ(Application->MessageBox("saved", "caption", MB_OK | MB_ICONINFORMATION), IDOK);
  const auto logged = boxes.Next();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].icon, "none");
  EXPECT_EQ(logged[0].caption, Application->Title());
  // The tab and the line break are each logged as a backslash and a letter, which keeps one box on
  // one line.
  EXPECT_EQ(logged[0].text, "count\\t12\\nend");
  EXPECT_EQ(logged[1].icon, "information");
  EXPECT_EQ(logged[1].caption, "caption");
}

TEST_F(Clicks, ButtonsAreNeverDefaultAndTakeTheFocus) {
  auto* push = static_cast<QPushButton*>(Add<TButton>()->Widget());
  EXPECT_FALSE(push->autoDefault());
  EXPECT_FALSE(push->isDefault());
  EXPECT_EQ(push->focusPolicy(), Qt::StrongFocus);
}

// Records each paint and whether a surface was there to draw on.
class Probe : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  int paints = 0;
  bool hadPainter = false;
  // Drawn outside a paint event, as the capture control draws its frame.
  void DrawNow() {
    // One pixel in blue, green, red order; the fourth byte pads the 3-byte row to the multiple of
    // four that a DIB requires.
    static const uint8_t blue[] = {255, 0, 0, 0};
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    lastDraw = SetDIBitsToDevice(Canvas()->Handle(), 0, 0, 1, 1, 0, 0, 0, 1, blue, &info, DIB_RGB_COLORS);
  }
  // SetDIBitsToDevice returns the number of lines copied, so 1 means success here and -1 that
  // DrawNow() has not run.
  int lastDraw = -1;

 protected:
  void Paint() override {
    ++paints;
    hadPainter = Canvas()->ActivePainter() != nullptr;
    // A black outline and a red inside let the test tell the pen's pixel at (0, 0) from the
    // brush's at (5, 5).
    Canvas()->Pen()->Color = clBlack;
    Canvas()->Brush()->Color = clRed;
    Canvas()->Rectangle(0, 0, Width(), Height());
  }
};

using GraphicControls = OnAForm;

TEST_F(GraphicControls, PaintThroughAnActiveCanvas) {
  Probe* probe = Add<Probe>();
  probe->SetBounds(5, 5, 10, 10);
  const QImage picture = probe->Widget()->grab().toImage();
  EXPECT_GE(probe->paints, 1);
  EXPECT_TRUE(probe->hadPainter);
  EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(picture.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(probe->Canvas()->ActivePainter(), nullptr);  // only during the paint
}

TEST_F(GraphicControls, DrawingOutsideAPaintRepaintsAtOnce) {
  Probe* probe = Add<Probe>();
  probe->SetBounds(0, 0, 10, 10);
  form_->Show();
  // Paints caused by showing the window must be over before the count is taken.
  ASSERT_TRUE(test_support::PumpUntil([&] { return form_->Widget()->windowHandle()->isExposed(); }));
  const int before = probe->paints;
  probe->DrawNow();
  EXPECT_EQ(probe->lastDraw, 1);
  // No events are pumped since DrawNow(), so this paint must have happened inside the call.
  EXPECT_EQ(probe->paints, before + 1);

  // Unlike DrawNow(), this paint arrives through the event loop: before + 2 counts that one and
  // this one.
  probe->Invalidate();
  EXPECT_TRUE(test_support::PumpUntil([&] { return probe->paints == before + 2; }));

  TControlStyle style = probe->ControlStyle();
  probe->SetControlStyle(style << csOpaque);
  EXPECT_TRUE(probe->Widget()->testAttribute(Qt::WA_OpaquePaintEvent));
}

// Paints a bottom-up 24-bit frame whose every pixel has a colour of its own,
// as the capture control paints its frame buffer.
class FramePainter : public TGraphicControl {
 public:
  // A row of 40 pixels takes 120 bytes, already a multiple of four. A width without that property
  // would need row padding in the index below.
  static constexpr int kWidth = 40, kHeight = 30;
  // The largest values are 6 * 39 = 234, 8 * 29 = 232 and 200, so no channel overflows. Red gives
  // x and green gives y, so a pixel shifted by even one place is noticed.
  static QRgb Expected(int x, int y) { return qRgb(6 * x, 8 * y, 200 - x - y); }
  explicit FramePainter(TComponent* owner) : TGraphicControl(owner), bits_(kWidth * kHeight * 3) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // The top line is stored last: (0, 0) goes to row 29, at byte 29 * 40 * 3 = 3480.
        uint8_t* p = &bits_[size_t(((kHeight - 1 - y) * kWidth + x) * 3)];
        const QRgb c = Expected(x, y);
        p[0] = uint8_t(qBlue(c));
        p[1] = uint8_t(qGreen(c));
        p[2] = uint8_t(qRed(c));
      }
    // A positive height declares the rows bottom-up, matching the order filled in above.
    info_.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 24, BI_RGB, DWORD(bits_.size()), 0, 0, 0, 0};
  }

 protected:
  void Paint() override {
    SetDIBitsToDevice(Canvas()->Handle(), 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, bits_.data(), &info_,
                      DIB_RGB_COLORS);
  }

 private:
  std::vector<uint8_t> bits_;
  BITMAPINFO info_{};
};

// Only the part of the frame a paint can change is converted; whatever
// shows the control, the pixels shown are the frame's own.
TEST_F(GraphicControls, AFramePartlyOutsideItsWindowShowsEveryVisiblePixelExactly) {
  FramePainter* frame = Add<FramePainter>();
  form_->Show();
  QWidget* window = form_->Widget();
  ASSERT_TRUE(test_support::PumpUntil([&] { return window->windowHandle()->isExposed(); }));
  const int w = FramePainter::kWidth, h = FramePainter::kHeight;
  struct Placement {
    const char* cut;
    QPoint at;
  };
  // The first placement leaves 33 x 12 pixels visible and the second 9 x 25, so between them all
  // four edges of the frame get cut.
  for (const Placement p : {Placement{"left and bottom", {-7, window->height() - 12}},
                            Placement{"top and right", {window->width() - 9, -5}}}) {
    SCOPED_TRACE(p.cut);
    frame->SetBounds(p.at.x(), p.at.y(), w, h);
    frame->Widget()->repaint();
    // This reads what the screen shows, whereas grab() below renders the control afresh.
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    const QRect visible = QRect(p.at, QSize(w, h)) & window->rect();
    // Guards the test itself: the frame must be cut in both directions, yet not be hidden.
    ASSERT_TRUE(!visible.isEmpty() && visible.width() < w && visible.height() < h);
    int wrong = 0;
    for (int y = visible.top(); y <= visible.bottom(); ++y)
      for (int x = visible.left(); x <= visible.right(); ++x)
        wrong += (shown.pixel(x, y) & 0xFFFFFF) != (FramePainter::Expected(x - p.at.x(), y - p.at.y()) & 0xFFFFFF);
    EXPECT_EQ(wrong, 0) << "pixels of the window not the frame's";

    // A picture of the control itself is the whole frame, hidden part too.
    const QImage whole = frame->Widget()->grab().toImage();
    ASSERT_EQ(whole.size(), QSize(w, h));
    wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) wrong += (whole.pixel(x, y) & 0xFFFFFF) != (FramePainter::Expected(x, y) & 0xFFFFFF);
    EXPECT_EQ(wrong, 0) << "pixels of the control's picture not the frame's";
  }
}

}  // namespace
