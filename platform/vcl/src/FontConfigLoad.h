// The font configuration's load, started early on a helper thread.
#ifndef VCL_FONT_CONFIG_LOAD_H
#define VCL_FONT_CONFIG_LOAD_H

namespace vcl {

// Fontconfig reads its configuration files and font caches once a process,
// several milliseconds of parsing that Qt would do on the main thread when
// the window's fonts are first needed. Started before Qt's application
// object is made, the load runs on a helper thread while Qt connects to the
// display and loads its plugins. The helper calls fontconfig's own
// initialisation alone, which fontconfig makes safe from any thread; it
// touches no Qt object.
void StartFontConfigLoad();

// Waits for the load started above (at once when none was started, or when
// it has been waited for already). Called on the main thread before Qt's
// font database is first asked, so the two never load it twice.
void AwaitFontConfigLoad();

}  // namespace vcl

#endif
