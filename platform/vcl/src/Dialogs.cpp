// Message boxes: modal Qt message boxes, or, for unattended runs, one line
// each in the file FREEZE_MESSAGE_LOG names.
#include "vcl/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "vcl/AppendingFile.h"
#include "vcl/Forms.h"

namespace {

String Escaped(const String& text) {
  String out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

const char* IconName(UINT flags) {
  if (flags & MB_ICONSTOP) return "stop";
  if (flags & MB_ICONINFORMATION) return "information";
  return "none";
}

// Appends the box to the log; false when no log is set.
bool LogMessageBox(const String& text, const String& caption, UINT flags) {
  const char* path = std::getenv("FREEZE_MESSAGE_LOG");
  if (!path || !*path) return false;
  // Through the shared appender: a FIFO or a device given as the log is
  // refused rather than waited on, and the box then still goes to standard
  // error.
  const AppendResult logged =
      AppendLine(path, String(IconName(flags)) + '\t' + Escaped(caption) + '\t' + Escaped(text) + '\n');
  if (!logged.whole) {
    std::fprintf(stderr, "%s: %s (message log %s: %s)\n", caption.c_str(), text.c_str(), path, logged.why.c_str());
  }
  return true;
}

}  // namespace

int TApplication::MessageBox(const String& text, const String& caption, UINT flags) {
  if (LogMessageBox(text, caption, flags)) return IDOK;
  if (!QCoreApplication::instance()) {
    // No display to show it on: the message must not be lost.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return IDOK;
  }
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  if (flags & MB_ICONSTOP)
    icon = QMessageBox::Critical;
  else if (flags & MB_ICONINFORMATION)
    icon = QMessageBox::Information;
  // No parent: Qt centres a parentless dialog on the screen. Application
  // modal disables every other window while the box is open; its loop still
  // serves posted events, so a live picture keeps running behind it.
  QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  return IDOK;
}

void ShowMessage(const String& text) {
  if (Application) {
    Application->MessageBox(text, Application->Title(), MB_OK);
    return;
  }
  if (!LogMessageBox(text, String(), MB_OK)) std::fprintf(stderr, "%s\n", text.c_str());
}
