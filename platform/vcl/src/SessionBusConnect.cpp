#include "SessionBusConnect.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <thread>

namespace vcl {
namespace {

// Main thread only, as in FontConfigLoad.cpp; never destroyed, so a process
// that ends without waiting does not end in std::terminate.
std::thread* connector = nullptr;

// The platforms whose accessibility bridge speaks over the session bus.
bool PlatformUsesSessionBus() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

}  // namespace

void StartSessionBusConnect() {
  if (connector || !PlatformUsesSessionBus()) return;
  // Only Qt's own bus thread and libdbus run here; neither touches a widget.
  connector = new std::thread([] { (void)QDBusConnection::sessionBus(); });
}

void AwaitSessionBusConnect() {
  if (connector && connector->joinable()) connector->join();
}

}  // namespace vcl
