// The per-user runtime folder Qt keeps its runtime files in.
#ifndef VCL_RUNTIME_DIR_H
#define VCL_RUNTIME_DIR_H

namespace vcl {

// A session that set no XDG_RUNTIME_DIR (a start as root from a console, su,
// a service) makes Qt warn on standard error and fall back to a folder
// under /tmp named after the user, which anyone could have made first. The
// program is given a fresh private folder instead (mkdtemp: 0700, new, its
// own), removed again when the program ends. A set XDG_RUNTIME_DIR is kept.
void ProvideRuntimeDir();

}  // namespace vcl

#endif
