// Forms (top-level windows with an automatically scrolling client area) and
// the application object.
#ifndef VCL_FORMS_H
#define VCL_FORMS_H

#include <QApplication>
#include <QMetaObject>
#include <memory>

#include "vcl/Controls.h"

class QScrollArea;
class TForm;
class FormWindow;

// One scroll bar of a form. Position is limited to 0 .. content extent
// minus the visible client size; while the form is loading it holds the
// stored value, applied once the controls are in place.
class TControlScrollBar : public TPersistent {
 public:
  explicit TControlScrollBar(TForm* form, bool horizontal);
  int Position() const;
  void SetPosition(int value);
  int Range() const;  // the content extent (right or bottom edge of the controls)

  const TClassInfo* ClassInfo() const override;
  static const TClassInfo& StaticClassInfo();

 private:
  TForm* form_;
  bool horizontal_;
};

// A top-level window. Width and Height are the outer size, Left and Top the
// outer top-left corner on the screen. The client area scrolls: a scroll bar
// shows whenever the controls reach beyond the visible client area, and a
// control that takes the keyboard focus is scrolled into view by the least
// amount. When first activated the form focuses the first control in tab
// order.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  String Caption() const { return caption_; }
  void SetCaption(const String& value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int value) { pixelsPerInch_ = value; }
  int TextHeight() const { return textHeight_; }
  void SetTextHeight(int value) { textHeight_ = value; }
  TControlScrollBar* HorzScrollBar() const { return horzScrollBar_.get(); }
  TControlScrollBar* VertScrollBar() const { return vertScrollBar_.get(); }
  int ClientWidth() const;   // visible client area, without scroll bars
  int ClientHeight() const;

  TWinControl* ActiveControl() const;
  void Show();
  void Close();

  QWidget* ClientWidget() const override;
  int ScrollX() const override;
  int ScrollY() const override;
  void Loaded() override;

  const TClassInfo* ClassInfo() const override;
  static const TClassInfo& StaticClassInfo();

 protected:
  // Applies the form description registered under the class's name in
  // capitals (e.g. "TFREEZE") to this form; a form's constructor calls it
  // first. Raises what ReadComponent raises.
  void InitInheritedComponent(const String& resourceName);
  void ChildrenChanged() override;
  // Width and Height are the outer size; the window gets the client size.
  void UpdateGeometry() override;

 private:
  friend class TControlScrollBar;
  friend class FormWindow;
  void FirstActivation();
  void UpdateContentExtent();
  // Sets the stored scroll positions once the scroll bars know their
  // ranges, which Qt computes when the window first shows.
  void ApplyPendingScroll();
  void ScrollIntoView(QWidget* widget);
  FormWindow* window_ = nullptr;
  QScrollArea* scrollArea_ = nullptr;
  QWidget* content_ = nullptr;
  std::unique_ptr<TControlScrollBar> horzScrollBar_;
  std::unique_ptr<TControlScrollBar> vertScrollBar_;
  String caption_;
  TColor color_ = clBtnFace;
  int pixelsPerInch_ = 96;
  int textHeight_ = 13;
  int pendingScrollX_ = 0, pendingScrollY_ = 0;
  bool scrollApplied_ = false;
  bool activated_ = false;
  bool destroying_ = false;
  QMetaObject::Connection focusTracking_;
};

// Icons compiled into the program as XPM data, found by resource name; the
// application object loads "MAINICON" as its icon.
void RegisterIconResource(const char* resourceName, const char* const* xpm);

// The application object: title (the program file's name without its
// folder and extension), icon (the resource MAINICON), the main form, the
// message loop, and the error box.
class TApplication : public TComponent {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  void Initialize() {}
  // Creates a form owned by the application; the first becomes the main form.
  template <class F>
  void CreateForm(F** reference) {
    F* form = new F(this);
    *reference = form;
    if (!mainForm_) mainForm_ = form;
  }
  // Shows the main form and runs the message loop until the main form is
  // closed or Terminate is called.
  void Run();
  void Terminate();
  // Serves pending messages (and synchronized thread steps) once.
  void ProcessMessages();
  TForm* MainForm() const { return mainForm_; }
  String Title() const { return title_; }
  // The error box: stop icon, one OK button, the message with "." appended,
  // the title as caption.
  void ShowException(const Exception& e);
  // Shows an Exception in the error box; anything else that is a
  // std::exception is shown with its text. Used around every handler.
  void HandleException(std::exception_ptr e);
  // A modal system message box; returns IDOK.
  int MessageBox(const String& text, const String& caption, UINT flags);

 private:
  std::unique_ptr<QApplication> qapp_;
  TForm* mainForm_ = nullptr;
  String title_;
  bool terminated_ = false;
};

extern TApplication* Application;

// Owns the application object for the life of the program entry: creates it
// and, on destruction, destroys it (the forms, the last-created first, then
// their controls) and waits, serving their pending steps, for threads that
// are still ending. One a process: threads wake only the first application
// object (see Thread.cpp).
class TApplicationHost {
 public:
  // For a program that takes no command line: Qt is handed the program's
  // name only, so none of Qt's options can change the window, and the title
  // comes from the program file itself (its real path), not from the name
  // the program was started under. Where no window can be shown (no
  // display), no box could say why: says so in one line on standard error,
  // naming the settings to check, and ends the process with exit status 1.
  TApplicationHost();
  // For tests and benches that stand in for a program: argv[0] names it,
  // and Qt takes its options from argv.
  TApplicationHost(int& argc, char** argv);
  ~TApplicationHost();
  TApplicationHost(const TApplicationHost&) = delete;
  TApplicationHost& operator=(const TApplicationHost&) = delete;

 private:
  // Qt keeps argc and argv for the life of its application object.
  String programFile_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
};

#endif
