// Forms as top-level windows with a scrolling client area, and the
// application object that owns them and runs the message loop.
#include "vcl/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "DeviceContext.h"
#include "FontConfigLoad.h"
#include "RuntimeDir.h"
#include "SessionBusConnect.h"
#include "vcl/FormIO.h"
#include "vcl/SysUtils.h"

namespace {

// The window frame and caption the stored layouts were measured with: the
// outer size less these is the client size. The window manager draws its
// own frame around the client area.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 27;

}  // namespace

// ---- FormWindow

// The form's top-level window: it reports showing, activation and closing
// to the form and keeps the scroll area over its whole client area.
class FormWindow : public QWidget {
 public:
  explicit FormWindow(TForm* form) : form_(form) {}
  void Detach() { form_ = nullptr; }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (form_) {
      form_->ApplyPendingScroll();
      form_->FirstActivation();
    }
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (form_ && event->type() == QEvent::ActivationChange && isActiveWindow()) form_->FirstActivation();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (form_) form_->scrollArea_->setGeometry(rect());
  }
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    if (!form_) return;
    // The main form's window closing ends the message loop.
    if (Application && Application->MainForm() == form_) Application->Terminate();
  }

 private:
  TForm* form_;
};

// ---- TControlScrollBar

TControlScrollBar::TControlScrollBar(TForm* form, bool horizontal) : form_(form), horizontal_(horizontal) {}

int TControlScrollBar::Position() const { return horizontal_ ? form_->ScrollX() : form_->ScrollY(); }

void TControlScrollBar::SetPosition(int value) {
  if (!form_->scrollApplied_ || form_->ComponentState().Contains(csLoading)) {
    (horizontal_ ? form_->pendingScrollX_ : form_->pendingScrollY_) = value;
    return;
  }
  QScrollBar* bar =
      horizontal_ ? form_->scrollArea_->horizontalScrollBar() : form_->scrollArea_->verticalScrollBar();
  bar->setValue(value);  // limited to the bar's range
}

int TControlScrollBar::Range() const { return horizontal_ ? form_->content_->width() : form_->content_->height(); }

VCL_CLASS_INFO(TControlScrollBar, TPersistent, [](TClassInfo& c) {
  c.Properties = {
      prop::Integer<TControlScrollBar, int>("Position", &TControlScrollBar::Position,
                                            &TControlScrollBar::SetPosition),
  };
})

// ---- TForm

TForm::TForm(TComponent* AOwner)
    : TWinControl(AOwner),
      horzScrollBar_(std::make_unique<TControlScrollBar>(this, true)),
      vertScrollBar_(std::make_unique<TControlScrollBar>(this, false)) {
  window_ = new FormWindow(this);
  scrollArea_ = new QScrollArea(window_);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setWidgetResizable(false);
  scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Only the controls take the focus, so Tab cycles among them alone.
  scrollArea_->setFocusPolicy(Qt::NoFocus);
  scrollArea_->viewport()->setBackgroundRole(QPalette::Window);
  content_ = new QWidget;
  content_->resize(0, 0);
  scrollArea_->setWidget(content_);
  content_->setBackgroundRole(QPalette::Window);
  AttachWidget(window_);
  // A form's font is its own: it has no parent to take one from.
  SetParentFont(false);
  SetVisible(false);
  SetColor(color_);
  UpdateGeometry();

  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // Whichever way a control gets the focus (click, Tab, activation), the
    // view moves just enough to show all of it.
    focusTracking_ = QObject::connect(app, &QApplication::focusChanged, content_, [this](QWidget*, QWidget* now) {
      if (now && content_->isAncestorOf(now)) ScrollIntoView(now);
    });
  }
}

TForm::~TForm() {
  destroying_ = true;
  QObject::disconnect(focusTracking_);
  window_->Detach();
  // The controls go first, while the window that holds their widgets
  // still exists; TControl's destructor then deletes the window.
  DestroyComponents();
}

void TForm::SetCaption(const String& value) {
  caption_ = value;
  window_->setWindowTitle(QString::fromStdString(value));
}

void TForm::SetColor(TColor value) {
  color_ = value;
  QPalette palette = window_->palette();
  palette.setColor(QPalette::Window, ToQColor(value));
  window_->setPalette(palette);
}

int TForm::ClientWidth() const { return scrollArea_->viewport()->width(); }

int TForm::ClientHeight() const { return scrollArea_->viewport()->height(); }

TWinControl* TForm::ActiveControl() const {
  QWidget* focused = window_->focusWidget();
  if (!focused) return nullptr;
  for (int i = 0; i < ControlCount(); ++i) {
    auto* control = dynamic_cast<TWinControl*>(Controls(i));
    if (control && control->Widget() == focused) return control;
  }
  return nullptr;
}

void TForm::Show() {
  // The compiled-in fonts join when the first window shows, by when the font
  // configuration's early load (FontConfigLoad.h) has long ended.
  InstallFontResources();
  // The accessibility bridge asks for the session bus as the window shows.
  vcl::AwaitSessionBusConnect();
  SetVisible(true);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void TForm::Close() { window_->close(); }

QWidget* TForm::ClientWidget() const { return content_; }

int TForm::ScrollX() const {
  return scrollApplied_ ? scrollArea_->horizontalScrollBar()->value() : pendingScrollX_;
}

int TForm::ScrollY() const { return scrollApplied_ ? scrollArea_->verticalScrollBar()->value() : pendingScrollY_; }

void TForm::Loaded() {
  TWinControl::Loaded();
  UpdateContentExtent();
  ApplyTabOrder();
  // Qt lays out the scroll area only when the window shows; until then the
  // stored positions stay pending (a hidden window would clamp them to
  // ranges not yet computed).
  if (window_->isVisible()) ApplyPendingScroll();
}

void TForm::InitInheritedComponent(const String& resourceName) {
  const char* text = FindFormResource(resourceName);
  if (!text) throw EReadError("Resource " + resourceName + " not found");
  ReadComponent(this, text);
}

void TForm::ChildrenChanged() {
  if (!destroying_) UpdateContentExtent();
}

void TForm::UpdateGeometry() {
  const TRect bounds = BoundsRect();
  window_->move(bounds.Left, bounds.Top);
  window_->resize(std::max(bounds.Width() - kFrameWidth, 0), std::max(bounds.Height() - kFrameHeight, 0));
  scrollArea_->setGeometry(0, 0, window_->width(), window_->height());
}

void TForm::FirstActivation() {
  if (activated_) return;
  activated_ = true;
  for (TWinControl* control : TabOrderList()) {
    if (!control->CanFocus()) continue;
    control->SetFocus();
    ScrollIntoView(control->Widget());
    break;
  }
}

void TForm::UpdateContentExtent() {
  int right = 0, bottom = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    const TControl* control = Controls(i);
    if (!control->Visible()) continue;
    const int left = control->Left() + ScrollX(), top = control->Top() + ScrollY();
    right = std::max(right, left + control->Width());
    bottom = std::max(bottom, top + control->Height());
  }
  if (content_->width() != right || content_->height() != bottom) content_->resize(right, bottom);
}

void TForm::ApplyPendingScroll() {
  if (scrollApplied_) return;
  scrollApplied_ = true;
  // The scroll area decides which scroll bars it shows in a queued step
  // after its first resize; a resize event now makes it decide before the
  // positions are set, which the bars' final ranges limit.
  QResizeEvent resize(scrollArea_->size(), scrollArea_->size());
  QCoreApplication::sendEvent(scrollArea_, &resize);
  scrollArea_->horizontalScrollBar()->setValue(pendingScrollX_);
  scrollArea_->verticalScrollBar()->setValue(pendingScrollY_);
}

void TForm::ScrollIntoView(QWidget* widget) {
  if (widget && content_->isAncestorOf(widget)) scrollArea_->ensureWidgetVisible(widget, 0, 0);
}

VCL_CLASS_INFO(TForm, TWinControl, [](TClassInfo& c) {
  c.Properties = {
      prop::Text<TForm>("Caption", &TForm::Caption, &TForm::SetCaption),
      prop::Integer<TForm, TColor>("Color", &TForm::Color, &TForm::SetColor, clBtnFace, &ColorIdents()),
      ControlFontProperty(),
      prop::Object<TForm, TControlScrollBar>("HorzScrollBar", &TForm::HorzScrollBar),
      prop::Object<TForm, TControlScrollBar>("VertScrollBar", &TForm::VertScrollBar),
      prop::Always(prop::Integer<TForm, int>("PixelsPerInch", &TForm::PixelsPerInch, &TForm::SetPixelsPerInch)),
      prop::Always(prop::Integer<TForm, int>("TextHeight", &TForm::TextHeight, &TForm::SetTextHeight)),
  };
})

// ---- Icon resources

namespace {

std::map<String, const char* const*>& IconResources() {
  static std::map<String, const char* const*> resources;
  return resources;
}

String ProgramTitle(int argc, char** argv) {
  if (argc < 1 || !argv || !argv[0]) return String();
  String name = argv[0];
  const size_t slash = name.find_last_of("/\\");
  if (slash != String::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != String::npos && dot > 0) name.erase(dot);
  return name;
}

// The program file itself, found through the running process: a symlink or
// another name given at the start does not change it.
String ProgramFilePath() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? String() : path.string();
}

// The application's icon is the MAINICON resource, taken when the
// application starts or when the icon is registered after that.
void UseMainIcon() {
  if (!QCoreApplication::instance()) return;
  const auto icon = IconResources().find("MAINICON");
  if (icon != IconResources().end()) QApplication::setWindowIcon(QIcon(QPixmap(icon->second)));
}

}  // namespace

void RegisterIconResource(const char* resourceName, const char* const* xpm) {
  IconResources()[resourceName] = xpm;
  UseMainIcon();
}

// ---- TApplication

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) {
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  vcl::ProvideRuntimeDir();
  if (!QCoreApplication::instance()) {
    vcl::StartFontConfigLoad();
    qapp_ = std::make_unique<QApplication>(argc, argv);
  }
  // The main form's window ends the loop, not the last window: a message
  // box closing while no form is shown must not end a loop yet to run.
  QApplication::setQuitOnLastWindowClosed(false);
  // Numbers shown to the operator use the decimal separator of the
  // environment's numeric locale.
  UseEnvironmentNumericLocale();
  Application = this;
  title_ = ProgramTitle(argc, argv);
  UseMainIcon();
  InstallFontSubstitutions();
  vcl::StartSessionBusConnect();
}

TApplication::~TApplication() {
  vcl::AwaitFontConfigLoad();
  vcl::AwaitSessionBusConnect();
  // Forms and their controls go while Qt still runs under them.
  DestroyComponents();
  mainForm_ = nullptr;
  if (Application == this) Application = nullptr;
  qapp_.reset();
}

void TApplication::Run() {
  if (!mainForm_) return;
  mainForm_->Show();
  if (terminated_) return;
  QApplication::exec();
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::quit();
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents();
  TThread::ServeSynchronized();
}

// One "." after every message, also after one that ends in a full stop:
// docs/behaviour.md, "The texts with two dots".
void TApplication::ShowException(const Exception& e) { MessageBox(e.Message() + ".", Title(), MB_OK | MB_ICONSTOP); }

void TApplication::HandleException(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const Exception& error) {
    ShowException(error);
  } catch (const std::exception& error) {
    MessageBox(String(error.what()) + ".", Title(), MB_OK | MB_ICONSTOP);
  }
}

// ---- TApplicationHost

TApplicationHost::TApplicationHost(int& argc, char** argv) {
  // Registered here, at the program's start, not by a static initialiser,
  // which a static library's link may drop.
  SetFormParenting(PlaceLoadedControl);
  new TApplication(argc, argv);
}

namespace {

// The title the one line about a missing display starts with.
String noDisplayProgram;

[[noreturn]] void EndWithoutDisplay(const char* what) {
  std::fprintf(stderr, "%s: cannot show the window: %s (check DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM)\n",
               noDisplayProgram.c_str(), what);
  std::_Exit(1);
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Qt ends the process with a fatal message (an abort, a core dump) when no
// window-system platform starts; the message is turned into the one line.
QtMessageHandler qtHandler = nullptr;
void PlatformStartHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) EndWithoutDisplay("the display cannot be opened");
  if (qtHandler) qtHandler(type, context, message);
}

}  // namespace

TApplicationHost::TApplicationHost() : programFile_(ProgramFilePath()) {
  argv_[0] = programFile_.data();
  noDisplayProgram = ProgramTitle(argc_, argv_);
  // Qt picks X11 or Wayland from these unless a platform is named.
  if (!IsSet("QT_QPA_PLATFORM") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
    EndWithoutDisplay("no display is set");
  }
  SetFormParenting(PlaceLoadedControl);
  qtHandler = qInstallMessageHandler(PlatformStartHandler);
  new TApplication(argc_, argv_);
  qInstallMessageHandler(qtHandler);
}

TApplicationHost::~TApplicationHost() {
  delete Application;
  // Threads told to end while their owners were destroyed may still hand
  // over a last step; serve those until they are gone.
  TThread::WaitForAllThreads(5000);
}
