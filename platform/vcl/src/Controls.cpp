// Controls on Qt widgets: each control owns one widget placed in its
// parent's client widget at the control's content position.
#include "vcl/Controls.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <climits>

#include "vcl/Forms.h"

// Built on the first call, so the table is ready even when another file's static initialisation
// asks for it.
const TEnumInfo& AlignInfo() {
  static const TEnumInfo info{"TAlign",
                              {{"alNone", alNone},
                               {"alTop", alTop},
                               {"alBottom", alBottom},
                               {"alLeft", alLeft},
                               {"alRight", alRight},
                               {"alClient", alClient}}};
  return info;
}

// Does nothing unless the child is a control and the parent can hold controls, so other components
// pass through unplaced.
void PlaceLoadedControl(TComponent* child, TComponent* parent) {
  auto* control = dynamic_cast<TControl*>(child);
  auto* container = dynamic_cast<TWinControl*>(parent);
  if (control && container) control->SetParent(container);
}

// ---- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), font_(std::make_unique<TFont>()) {
  // inheritingFont_ tells a change copied from the parent by InheritParentFont from one made on
  // this control; only the second ends the following of the parent's font.
  font_->OnChange = [this] {
    // Any font property set on the control itself makes the font its own.
    if (!inheritingFont_) parentFont_ = false;
    FontChanged();
    if (auto* container = dynamic_cast<TWinControl*>(this)) {
      for (TControl* child : container->controls_)
        if (child->parentFont_) child->InheritParentFont();
    }
  };
  controlStyle_ << csCaptureMouse << csClickEvents << csSetCaption << csDoubleClicks;
}

// The control leaves its parent's list before its widget is deleted, so the parent keeps no
// pointer to it.
TControl::~TControl() {
  if (parent_) parent_->RemoveControl(this);
  parent_ = nullptr;
  delete widget_.data();
}

// contentLeft_ counts from the left edge of the parent's scrolled content, Left from the edge of
// what is seen. With the content position 120 and the parent scrolled by 50, Left is 70, and
// SetLeft(70) stores 120 again.
int TControl::Left() const { return contentLeft_ - (parent_ ? parent_->ScrollX() : 0); }

void TControl::SetLeft(int value) { SetBounds(value, Top(), width_, height_); }

int TControl::Top() const { return contentTop_ - (parent_ ? parent_->ScrollY() : 0); }

void TControl::SetTop(int value) { SetBounds(Left(), value, width_, height_); }

void TControl::SetWidth(int value) { SetBounds(Left(), Top(), value, height_); }

void TControl::SetHeight(int value) { SetBounds(Left(), Top(), width_, value); }

// The single setters for position and size all end here. The position is taken as seen on the
// client area and stored with the scrolling added; a negative width or height becomes 0.
void TControl::SetBounds(int left, int top, int width, int height) {
  contentLeft_ = left + (parent_ ? parent_->ScrollX() : 0);
  contentTop_ = top + (parent_ ? parent_->ScrollY() : 0);
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  UpdateGeometry();
}

TRect TControl::BoundsRect() const {
  const int left = Left(), top = Top();
  return TRect(left, top, left + width_, top + height_);
}

// The parent is told even when there is no widget yet, since its layout depends on the stored
// bounds as well.
void TControl::UpdateGeometry() {
  if (widget_) widget_->setGeometry(contentLeft_, contentTop_, width_, height_);
  if (parent_) parent_->ChildrenChanged();
}

// The value is kept even when it cannot be applied yet: SetParent reads visible_ to decide whether
// to show the widget.
void TControl::SetVisible(bool value) {
  visible_ = value;
  // A control without a parent has nowhere to show; it shows once placed.
  if (widget_ && parent_) widget_->setVisible(value);
  if (parent_) parent_->ChildrenChanged();
}

void TControl::SetAlign(TAlign value) { align_ = value; }

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // The position on the client area stays; the content position follows
  // the new parent's scrolling.
  const int left = Left(), top = Top();
  if (parent_) parent_->RemoveControl(this);
  parent_ = parent;
  contentLeft_ = left + (parent_ ? parent_->ScrollX() : 0);
  contentTop_ = top + (parent_ ? parent_->ScrollY() : 0);
  // Qt hides a widget when its parent changes, so a visible control needs the show() at the end of
  // this method to appear again.
  if (widget_) widget_->setParent(parent_ ? parent_->ClientWidget() : nullptr);
  if (parent_) {
    parent_->InsertControl(this);
    // This must come after parent_ is set, because InheritParentFont copies from there.
    if (parentFont_) InheritParentFont();
  }
  UpdateGeometry();
  if (widget_ && parent_ && visible_) widget_->show();
}

void TControl::SetControlStyle(TControlStyle style) {
  controlStyle_ = style;
  // An opaque control paints all of its area, so its parent need not erase
  // the background under it first.
  if (widget_) widget_->setAttribute(Qt::WA_OpaquePaintEvent, style.Contains(csOpaque));
}

// update() only queues a repaint, and Qt merges several requests into one paint event.
void TControl::Invalidate() {
  if (widget_) widget_->update();
}

// Switching this off leaves the font with the values it last had; switching it on overwrites them
// with the parent's.
void TControl::SetParentFont(bool value) {
  parentFont_ = value;
  if (value) InheritParentFont();
}

// Without a parent the font stays as it is. The flag is up only during the copy, so that the
// OnChange handler does not take the copy for a change of the control's own and clear parentFont_.
void TControl::InheritParentFont() {
  if (!parent_) return;
  inheritingFont_ = true;
  font_->Assign(*parent_->Font());
  inheritingFont_ = false;
}

// An exception must not travel through Qt's event handling, so a failing handler is reported
// through Application. Without an Application there is nobody to report to, and the exception goes
// on to the caller.
void FireReportingFailure(const TNotifyEvent& event, TObject* sender) {
  try {
    if (event) event(sender);
  } catch (...) {
    if (!Application) throw;
    Application->HandleException(std::current_exception());
  }
}

// Called from a Qt event handler.
void TControl::Click() { FireReportingFailure(OnClick, this); }

// Brings a new widget up to the state the control already holds, since font, style and bounds may
// have been set before it existed. A null widget only clears the pointer.
void TControl::AttachWidget(QWidget* widget) {
  widget_ = widget;
  if (!widget_) return;
  widget_->setFont(font_->ToQFont());
  widget_->setAttribute(Qt::WA_OpaquePaintEvent, controlStyle_.Contains(csOpaque));
  widget_->setGeometry(contentLeft_, contentTop_, width_, height_);
}

void TControl::FontChanged() {
  if (widget_) widget_->setFont(font_->ToQFont());
}

VCL_CLASS_INFO(TControl, TComponent, [](TClassInfo& c) {
  c.Properties = {
      prop::Always(prop::Integer<TControl, int>("Left", &TControl::Left, &TControl::SetLeft)),
      prop::Always(prop::Integer<TControl, int>("Top", &TControl::Top, &TControl::SetTop)),
      prop::Always(prop::Integer<TControl, int>("Width", &TControl::Width, &TControl::SetWidth)),
      prop::Always(prop::Integer<TControl, int>("Height", &TControl::Height, &TControl::SetHeight)),
      prop::Integer<TControl, TCursor>("Cursor", &TControl::Cursor, &TControl::SetCursor, crDefault),
      prop::Text<TControl>("Hint", &TControl::Hint, &TControl::SetHint),
  };
})

TPropInfo ControlFontProperty() {
  TPropInfo p = prop::Object<TControl, TFont>("Font", &TControl::Font);
  // A font that follows the parent is given as null, so it does not count as the control's own.
  // While the component is loading the object is handed out all the same, so that its properties
  // can be set.
  p.GetObject = [](TObject* o) -> TPersistent* {
    auto* control = static_cast<TControl*>(o);
    if (control->ParentFont() && !control->ComponentState().Contains(csLoading)) return nullptr;
    return control->Font();
  };
  return p;
}

// ---- TGraphicControl

// The graphic control's area: it paints nothing of its own but what the
// control's Paint draws, so until the control is opaque its parent's
// background shows behind it.
class GraphicControlWidget : public QWidget {
 public:
  explicit GraphicControlWidget(TGraphicControl* control) : control_(control) {}
  // From here on paint and mouse events find no control and do nothing.
  void Detach() { control_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!control_) return;
    QPainter painter(this);
    control_->PaintNow(&painter);
  }
  // A click counts when the left button is released inside the area, so moving off before letting
  // go cancels it.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (control_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      control_->Click();
  }

 private:
  TGraphicControl* control_;
};

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), canvas_(std::make_unique<TCanvas>()) {
  auto* widget = new GraphicControlWidget(this);
  AttachWidget(widget);
  canvas_->AttachWidget(widget);
}

// The widget itself is deleted later, in ~TControl, when Paint can no longer be called on this
// object. Detaching it here keeps an event in between from reaching a half-destroyed control.
TGraphicControl::~TGraphicControl() {
  if (auto* widget = dynamic_cast<GraphicControlWidget*>(Widget())) widget->Detach();
}

// The painter lives only as long as the paint event, so the canvas must let go of it on both ways
// out. After a failure that happens before the report, so the canvas holds no painter while
// HandleException runs.
void TGraphicControl::PaintNow(QPainter* painter) {
  canvas_->AttachPainter(painter);
  try {
    Paint();
  } catch (...) {
    canvas_->AttachPainter(nullptr);
    if (!Application) throw;
    Application->HandleException(std::current_exception());
    return;
  }
  canvas_->AttachPainter(nullptr);
}

VCL_CLASS_INFO(TGraphicControl, TControl, [](TClassInfo&) {})

// ---- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// Children this control owns are deleted afterwards, in ~TComponent. With parent_ cleared they do
// not call RemoveControl on a parent that is already partly gone.
TWinControl::~TWinControl() {
  // Children owned elsewhere outlive this parent; they must not reach back.
  for (TControl* child : controls_) child->parent_ = nullptr;
  controls_.clear();
}

void TWinControl::SetTabOrder(int value) { tabOrder_ = value; }

// A widget that takes no focus at all is left so. Without a tab stop the others can still be
// focused by a click.
void TWinControl::SetTabStop(bool value) {
  tabStop_ = value;
  if (Widget() && Widget()->focusPolicy() != Qt::NoFocus)
    Widget()->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

// One hidden control on the way up to the top is enough to refuse the focus.
bool TWinControl::CanFocus() const {
  if (!Widget() || !Widget()->isEnabled()) return false;
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible()) return false;
  return true;
}

bool TWinControl::Focused() const { return Widget() && Widget()->hasFocus(); }

void TWinControl::SetFocus() {
  if (Widget()) Widget()->setFocus(Qt::OtherFocusReason);
}

QWidget* TWinControl::ClientWidget() const { return Widget(); }

// Lists direct children that are tab stops, not their descendants. Tab orders 2, -1 and 0 come out
// as 0, 2, -1; the stable sort keeps children with equal orders in the order they were inserted.
std::vector<TWinControl*> TWinControl::TabOrderList() const {
  std::vector<TWinControl*> list;
  for (TControl* child : controls_) {
    auto* control = dynamic_cast<TWinControl*>(child);
    if (control && control->TabStop()) list.push_back(control);
  }
  // A control without a tab order (-1) comes after those with one.
  const auto key = [](const TWinControl* c) { return c->TabOrder() < 0 ? INT_MAX : c->TabOrder(); };
  std::stable_sort(list.begin(), list.end(),
                   [&key](const TWinControl* a, const TWinControl* b) { return key(a) < key(b); });
  return list;
}

// Qt takes the order as pairs, so each control is linked to the one before it; a list of one or
// none needs no link. A control without a widget is left out of both its pairs.
void TWinControl::ApplyTabOrder() {
  const std::vector<TWinControl*> list = TabOrderList();
  for (size_t i = 1; i < list.size(); ++i) {
    if (list[i - 1]->Widget() && list[i]->Widget()) QWidget::setTabOrder(list[i - 1]->Widget(), list[i]->Widget());
  }
}

// Inserting a control twice leaves one entry, so the list holds no duplicates.
void TWinControl::InsertControl(TControl* control) {
  if (std::find(controls_.begin(), controls_.end(), control) == controls_.end()) controls_.push_back(control);
}

// The control's own parent_ is not touched; SetParent and ~TControl change it themselves after
// this call.
void TWinControl::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  ChildrenChanged();
}

VCL_CLASS_INFO(TWinControl, TControl, [](TClassInfo& c) {
  c.Properties = {
      prop::Integer<TWinControl, int>("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder, -1),
      prop::Boolean<TWinControl>("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop),
  };
})
