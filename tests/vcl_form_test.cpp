// A form loaded from a stored description laid out like the station's
// window: scrolled content, focus that scrolls, tab order, the main loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include "vcl/FormIO.h"
#include "vcl/StdCtrls.h"
#include "support/TestApplication.h"

FREEZE_TEST_APPLICATION();

namespace {

using test_support::PumpUntil;

// Stored scrolled by (321, 72): stored left = content left - 321, stored
// top = content top - 72. Content positions: Picture (0, 8) 640 x 480;
// A (648, 38), B (648, 110), C (648, 176), D (648, 440); Result (686, 400).
// The tab order A, C, B, D differs from the top-to-bottom order.
const char kLayout[] = R"(object Test: TForm
  Left = 192
  Top = 106
  Width = 449
  Height = 457
  HorzScrollBar.Position = 321
  VertScrollBar.Position = 72
  Caption = 'test'
  object Picture: TLabel
    Left = -321
    Top = -64
    Width = 640
    Height = 480
    Caption = 'picture'
  end
  object Result: TLabel
    Left = 365
    Top = 328
    Width = 65
    Height = 17
    Caption = 'Label5'
  end
  object A: TButton
    Left = 327
    Top = -34
    Width = 97
    Height = 43
    TabOrder = 0
  end
  object B: TButton
    Left = 327
    Top = 38
    Width = 97
    Height = 35
    TabOrder = 2
  end
  object C: TButton
    Left = 327
    Top = 104
    Width = 97
    Height = 41
    TabOrder = 1
  end
  object D: TButton
    Left = 327
    Top = 368
    Width = 97
    Height = 41
    TabOrder = 3
  end
end
)";

const bool kRegistered = [] {
  RegisterFormResource("TTESTFORM", kLayout);
  RegisterClass(TButton::StaticClassInfo());
  RegisterClass(TLabel::StaticClassInfo());
  return true;
}();

class TTestForm : public TForm {
 public:
  explicit TTestForm(TComponent* owner, const char* resource = "TTESTFORM") : TForm(owner) {
    InitInheritedComponent(resource);
  }
  TButton* Button(const char* name) const { return dynamic_cast<TButton*>(FindComponent(name)); }
  QScrollArea* ScrollArea() const { return Widget()->findChild<QScrollArea*>(); }
  bool Exposed() const { return Widget()->windowHandle() && Widget()->windowHandle()->isExposed(); }
};

class Form : public ::testing::Test {
 protected:
  void SetUp() override { form_ = new TTestForm(Application); }
  void TearDown() override { delete form_; }
  void ShowAndActivate() {
    form_->Show();
    ASSERT_TRUE(PumpUntil([&] { return form_->Exposed(); }));
    ASSERT_TRUE(PumpUntil([&] { return form_->Button("A")->Focused(); }));
  }
  void PressTab() {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
  }
  TTestForm* form_ = nullptr;
};

TEST_F(Form, OpensScrolledWithTheFirstInTabOrderFocusedAndInView) {
  // Loaded: the stored positions hold, the controls at their content places.
  EXPECT_EQ(form_->ScrollX(), 321);
  EXPECT_EQ(form_->ScrollY(), 72);
  EXPECT_EQ(form_->Button("A")->Left() + 321, 648);
  EXPECT_EQ(form_->HorzScrollBar()->Range(), 751);
  EXPECT_EQ(form_->VertScrollBar()->Range(), 488);

  ShowAndActivate();
  QScrollArea* area = form_->ScrollArea();
  EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
  EXPECT_EQ(area->viewport()->width() + area->verticalScrollBar()->width(), 449 - 8);
  EXPECT_EQ(area->viewport()->height() + area->horizontalScrollBar()->height(), 457 - 27);
  // A lay 34 pixels above the view; the view moved just enough to show it.
  EXPECT_EQ(form_->ScrollX(), 321);
  EXPECT_EQ(form_->ScrollY(), 38);
  EXPECT_EQ(form_->Button("A")->Top(), 0);
  EXPECT_EQ(dynamic_cast<TControl*>(form_->FindComponent("Picture"))->Top(), -30);
  EXPECT_EQ(form_->ActiveControl(), form_->Button("A"));
}

TEST_F(Form, TabFollowsTheTabOrder) {
  ShowAndActivate();
  for (const char* next : {"C", "B", "D", "A"}) {
    PressTab();
    EXPECT_TRUE(PumpUntil([&] { return form_->Button(next)->Focused(); }, 2000)) << next;
  }
}

TEST_F(Form, AFocusedControlScrollsIntoViewByTheLeastAmount) {
  ShowAndActivate();
  TButton* d = form_->Button("D");
  d->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return d->Focused(); }));
  // Below the view: its bottom edge comes to the bottom of the client area.
  EXPECT_EQ(form_->ScrollY(), 440 + 41 - form_->ClientHeight());
  EXPECT_EQ(d->Top() + d->Height(), form_->ClientHeight());
  EXPECT_EQ(form_->ScrollX(), 321);

  // B lies inside the view now: focusing it moves nothing.
  TButton* b = form_->Button("B");
  b->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return b->Focused(); }));
  EXPECT_EQ(form_->ScrollY(), 440 + 41 - form_->ClientHeight());

  // Above the view: its top edge comes to the top.
  TButton* a = form_->Button("A");
  a->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return a->Focused(); }));
  EXPECT_EQ(form_->ScrollY(), 38);
  EXPECT_EQ(a->Top(), 0);
}

TEST_F(Form, EnlargingTheWindowLowersThePositionsToTheirLimits) {
  ShowAndActivate();
  form_->SetBounds(192, 106, 449, 600);
  ASSERT_TRUE(PumpUntil([&] { return !form_->ScrollArea()->verticalScrollBar()->isVisible(); }));
  EXPECT_EQ(form_->ScrollY(), 0);
  EXPECT_EQ(form_->Button("A")->Top(), 38);
  EXPECT_LE(form_->ScrollX(), 751 - form_->ClientWidth());
}

TEST(FormResource, AMissingOneIsAReadError) {
  EXPECT_THROW(TTestForm(Application, "TNOSUCHFORM"), EReadError);
}

TEST(MainForm, ClosingItsWindowEndsTheLoop) {
  TTestForm* form = nullptr;
  Application->CreateForm(&form);
  ASSERT_EQ(Application->MainForm(), form);
  QTimer::singleShot(0, form->Widget(), [form] { form->Close(); });
  // Bounded: a loop that the close did not end is ended here.
  QTimer guard;
  guard.setSingleShot(true);
  bool guardFired = false;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    guardFired = true;
    Application->Terminate();
  });
  guard.start(5000);
  Application->Run();
  EXPECT_FALSE(guardFired);
  EXPECT_FALSE(form->Widget()->isVisible());
}

}  // namespace
