// A signal handler may only do async-signal-safe work, so it writes a byte
// to a pipe; the main thread's event loop reads it and closes the main form.
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "vcl/Forms.h"
#include "vcl/Signals.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  // Nothing useful can be done if the pipe is full: a close is already pending.
  [[maybe_unused]] ssize_t ignored = write(gSignalPipe[1], &byte, 1);
}

}  // namespace

void CloseMainFormOnTerminationSignals() {
  if (gSignalPipe[0] >= 0 || pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char buffer[16];
    while (read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
    }
    if (Application && Application->MainForm())
      Application->MainForm()->Close();
    else if (Application)
      Application->Terminate();
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}
