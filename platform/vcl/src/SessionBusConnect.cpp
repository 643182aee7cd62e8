#include "SessionBusConnect.h"

#include <QDBusConnection>
#include <QGuiApplication>

#include "StartupTask.h"

namespace vcl {
namespace {

StartupTask connector;

// The platforms whose accessibility bridge speaks over the session bus.
bool PlatformUsesSessionBus() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

}  // namespace

void StartSessionBusConnect() {
  if (!PlatformUsesSessionBus()) return;
  // Only Qt's own bus thread and libdbus run here; neither touches a widget.
  connector.Start([] { (void)QDBusConnection::sessionBus(); });
}

void AwaitSessionBusConnect() { connector.Await(); }

}  // namespace vcl
