// The desktop session's message bus, connected early on a helper thread.
#ifndef VCL_SESSION_BUS_CONNECT_H
#define VCL_SESSION_BUS_CONNECT_H

namespace vcl {

// On X11 and Wayland, Qt's accessibility bridge connects to the session bus
// when the first window shows, and the main thread waits meanwhile: for the
// bus's handshake on a desktop, and for a failed attempt to start a bus
// (several milliseconds: a process is forked) where the session has none.
// Started once Qt's application object exists (Qt no longer changes the
// environment by then), the connection is made on a helper thread while the
// window is built; the bridge then finds it made. Qt keeps the one session
// connection a process has, so nothing is connected twice. Other platforms
// have no such bridge and start nothing.
void StartSessionBusConnect();

// Waits for the connection started above (at once when none was started, or
// when it has been waited for already). Called on the main thread before
// the first window shows.
void AwaitSessionBusConnect();

}  // namespace vcl

#endif
