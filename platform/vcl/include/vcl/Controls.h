// Controls: positioned, sized, shown on a parent. Each control is backed by
// a Qt widget, which the control owns and deletes.
#ifndef VCL_CONTROLS_H
#define VCL_CONTROLS_H

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"
#include "vcl/TypInfo.h"
#include "vcl/Types.h"


enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
const TEnumInfo& AlignInfo();

enum TControlStyleFlag { csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks };
using TControlStyle = TSet<TControlStyleFlag>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateFlag>;
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
class TDragObject;

using TMouseEvent = TEvent<TObject*, TMouseButton, TShiftState, int, int>;
using TMouseMoveEvent = TEvent<TObject*, TShiftState, int, int>;
using TDragDropEvent = TEvent<TObject*, TObject*, int, int>;
using TDragOverEvent = TEvent<TObject*, TObject*, int, int, TDragState, bool&>;
using TEndDragEvent = TEvent<TObject*, TObject*, int, int>;
using TStartDragEvent = TEvent<TObject*, TDragObject*&>;

using TCursor = int;
constexpr TCursor crDefault = 0;

class TWinControl;

// The Font entry of a control class's property table. A font taken from the
// parent (ParentFont) is not the control's to store: outside loading the
// entry then offers no sub-object, so a form writer leaves it out.
TPropInfo ControlFontProperty();

// The form loader's placement of controls (SetFormParenting): a loaded
// control becomes a child of its enclosing windowed control.
void PlaceLoadedControl(TComponent* child, TComponent* parent);

// Fires `event` from Qt's event handling or a thread's hand-over, where no
// exception may go on: a failing handler is shown in a stop box
// (TApplication::HandleException) and the program goes on. With no
// application object the failure propagates.
void FireReportingFailure(const TNotifyEvent& event, TObject* sender);

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  // Position relative to the parent's client area (for a scrolled parent:
  // the content position minus the scroll position).
  int Left() const;
  void SetLeft(int value);
  int Top() const;
  void SetTop(int value);
  int Width() const { return width_; }
  void SetWidth(int value);
  int Height() const { return height_; }
  void SetHeight(int value);
  void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const;

  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign value);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor value) { cursor_ = value; }
  String Hint() const { return hint_; }
  void SetHint(const String& value) { hint_ = value; }

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  TControlStyle ControlStyle() const { return controlStyle_; }
  void SetControlStyle(TControlStyle style);

  // Marks the control's area for repainting; the paint follows when the
  // main thread next takes up its messages.
  void Invalidate();

  TFont* Font() const { return font_.get(); }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool value);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TDragDropEvent OnDragDrop;
  TDragOverEvent OnDragOver;
  TEndDragEvent OnEndDrag;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TStartDragEvent OnStartDrag;

  // Fires OnClick, catching and showing an Exception that leaves it
  // (the class library's handling around a window message).
  virtual void Click();

  QWidget* Widget() const { return widget_; }

  const TClassInfo* ClassInfo() const override;
  static const TClassInfo& StaticClassInfo();

 protected:
  // Subclasses create their widget in their constructor and hand it over.
  void AttachWidget(QWidget* widget);
  // The font changed (own or inherited from the parent).
  virtual void FontChanged();
  // Places the widget after a change of position or size (a form places
  // its window, whose size is the outer size).
  virtual void UpdateGeometry();

 private:
  friend class TWinControl;
  // Takes the parent's font without clearing ParentFont.
  void InheritParentFont();
  // Guarded: the parent form's widget tree may delete the widget first.
  QPointer<QWidget> widget_;
  bool inheritingFont_ = false;
  TWinControl* parent_ = nullptr;
  int contentLeft_ = 0, contentTop_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  TAlign align_ = alNone;
  TCursor cursor_ = crDefault;
  String hint_;
  TControlStyle controlStyle_;
  std::unique_ptr<TFont> font_;
  bool parentFont_ = true;
};

// A control without a window of its own: it paints on its parent's surface
// through its Canvas, in Paint.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas* Canvas() const { return canvas_.get(); }

  const TClassInfo* ClassInfo() const override;
  static const TClassInfo& StaticClassInfo();

 protected:
  // Called whenever the control's area needs painting.
  virtual void Paint() {}

 private:
  friend class GraphicControlWidget;
  void PaintNow(QPainter* painter);
  std::unique_ptr<TCanvas> canvas_;
};

// A control that can hold other controls and take the keyboard focus.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }

  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int value);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool value);
  bool CanFocus() const;
  bool Focused() const;
  void SetFocus();

  // The widget children's widgets are placed in (the scrolled content of a form).
  virtual QWidget* ClientWidget() const;
  // The scroll position of the client area (0 unless it scrolls).
  virtual int ScrollX() const { return 0; }
  virtual int ScrollY() const { return 0; }
  // The controls that take the focus, in tab order.
  std::vector<TWinControl*> TabOrderList() const;

  const TClassInfo* ClassInfo() const override;
  static const TClassInfo& StaticClassInfo();

 protected:
  // A child was added, removed, moved or resized.
  virtual void ChildrenChanged() {}
  void ApplyTabOrder();

 private:
  friend class TControl;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  std::vector<TControl*> controls_;
  int tabOrder_ = -1;
  bool tabStop_ = false;
};

#endif
