// The font configuration's load, started early on a helper thread.
#ifndef VCL_FONT_CONFIG_LOAD_H
#define VCL_FONT_CONFIG_LOAD_H

namespace vcl {

// Fontconfig reads its configuration files and font caches once a process,
// several milliseconds of parsing that Qt would do on the main thread when
// the window's fonts are first needed. Started before Qt's application
// object is made, the load runs on a helper thread behind the main thread
// (StartupTask.h), in its waits while Qt connects to the display and loads
// its plugins. The helper calls fontconfig's own initialisation alone,
// which fontconfig makes safe from any thread, also twice at once (the
// second configuration made is dropped); it touches no Qt object.
void StartFontConfigLoad();

// Returns once the configuration is loaded: at once when the load was not
// started or is done; where the helper has not finished it, the main thread
// loads it itself. Called on the main thread before Qt's font database is
// first asked, which would otherwise load it there.
void AwaitFontConfigLoad();

}  // namespace vcl

#endif
