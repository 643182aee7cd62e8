// Push buttons on QPushButton; labels that paint their own text.
#include "vcl/StdCtrls.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>

#include "DeviceContext.h"
#include "vcl/Forms.h"

// ---- TButton

namespace {

// Enter and Return click the button that has the focus, as Space does. Qt
// gives those keys only to default buttons, and none of ours is one.
class FocusedPushButton : public QPushButton {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter arrives with KeypadModifier set, so that one modifier is masked off
    // before the test. Ctrl+Enter or Shift+Return still fails it and goes on to QPushButton.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      // click() emits clicked as a mouse press would, so the key reaches the same handler, and a
      // disabled button ignores it.
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

}  // namespace

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner), button_(new FocusedPushButton) {
  // Never a default button: Enter must not click a button that lacks the focus.
  button_->setAutoDefault(false);
  button_->setDefault(false);
  button_->setFocusPolicy(Qt::StrongFocus);
  AttachWidget(button_);
  SetTabStop(true);
  SetBounds(0, 0, 75, 25);
  // The lambda holds a bare `this`; with button_ as context, the connection ends when the widget
  // is destroyed.
  QObject::connect(button_, &QPushButton::clicked, button_, [this] { Click(); });
  FontChanged();
}

void TButton::SetCaption(const String& value) {
  caption_ = value;
  // Qt takes an ampersand as the shortcut mark: "&Save" underlines the S and Alt+S clicks; "&&"
  // shows one ampersand.
  button_->setText(QString::fromStdString(value));
}

void TButton::FontChanged() {
  TWinControl::FontChanged();
  // Changed on a copy of the button's own palette, so every role but the text colour stays as it
  // was.
  QPalette palette = button_->palette();
  palette.setColor(QPalette::ButtonText, ToQColor(Font()->Color()));
  button_->setPalette(palette);
}

VCL_CLASS_INFO(TButton, TWinControl, [](TClassInfo& c) {
  c.Create = [](TComponent* owner) -> TComponent* { return new TButton(owner); };
  c.Properties = {
      prop::Text<TButton>("Caption", &TButton::Caption, &TButton::SetCaption),
      ControlFontProperty(),
      prop::Boolean<TControl>("ParentFont", &TControl::ParentFont, &TControl::SetParentFont, true),
      prop::Integer<TWinControl, int>("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder, -1),
      prop::Boolean<TWinControl>("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop, true),
      prop::Event<TControl>("OnClick", &TControl::OnClick),
  };
})

// ---- TLabel

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetControlStyle(ControlStyle() << csOpaque);
  SetBounds(0, 0, 65, 17);
}

void TLabel::SetCaption(const String& value) {
  // An unchanged caption costs neither a new fit nor a repaint.
  if (value == caption_) return;
  caption_ = value;
  // While a stored form is applied, the stored size is the one to keep.
  if (autoSize_ && !ComponentState().Contains(csLoading)) FitToText();
  Invalidate();
}

void TLabel::SetTransparent(bool value) {
  transparent_ = value;
  // The style flag must follow transparent_: Paint fills the whole area only when the label is not
  // transparent, and csOpaque says the same.
  TControlStyle style = ControlStyle();
  if (value)
    style >> csOpaque;
  else
    style << csOpaque;
  SetControlStyle(style);
  Invalidate();
}

void TLabel::FontChanged() {
  TGraphicControl::FontChanged();
  // fitted_ turns true in FitToText, so a label still at its stored size keeps it when its font is
  // applied.
  if (fitted_ && autoSize_) FitToText();
  Invalidate();
}

void TLabel::FitToText() {
  const QFontMetrics metrics(Font()->ToQFont());
  const QString text = QString::fromStdString(caption_);
  fitted_ = true;
  // The top left corner stays put; an empty caption gives width 0 but still one line's height.
  SetBounds(Left(), Top(), metrics.horizontalAdvance(text), metrics.height());
}

void TLabel::Paint() {
  QPainter* painter = Canvas()->ActivePainter();
  if (!painter) return;
  const QRect area(0, 0, Width(), Height());
  if (!transparent_) {
    // Only a form that is the direct parent lends its colour; under any other parent the cast
    // gives null and clBtnFace is used.
    const auto* form = dynamic_cast<const TForm*>(Parent());
    painter->fillRect(area, ToQColor(form ? form->Color() : clBtnFace));
  }
  painter->setFont(Font()->ToQFont());
  painter->setPen(ToQColor(Font()->Color()));
  painter->drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                    QString::fromStdString(caption_));
}

VCL_CLASS_INFO(TLabel, TGraphicControl, [](TClassInfo& c) {
  c.Create = [](TComponent* owner) -> TComponent* { return new TLabel(owner); };
  // Values set through this table pass through the setters above, so a Caption applied under
  // csLoading repaints without resizing.
  c.Properties = {
      prop::Text<TLabel>("Caption", &TLabel::Caption, &TLabel::SetCaption),
      prop::Boolean<TLabel>("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize, true),
      ControlFontProperty(),
      prop::Boolean<TControl>("ParentFont", &TControl::ParentFont, &TControl::SetParentFont, true),
      prop::Boolean<TLabel>("Transparent", &TLabel::Transparent, &TLabel::SetTransparent, false),
  };
})
