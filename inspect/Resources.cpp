// The program's compiled-in resources: the window's form description and
// the application icon.
#include "vcl/FormIO.h"
#include "vcl/Forms.h"

#include "MAINICON.xpm"

namespace {

const char kTfreezeForm[] =
#include "Tfreeze.dfm.inc"
    ;

// Registered before the program entry runs, as linked-in resources are.
const bool kRegistered = [] {
  RegisterFormResource("TFREEZE", kTfreezeForm);
  RegisterIconResource("MAINICON", MAINICON_xpm);
  return true;
}();

}  // namespace

// Referenced by the window so the linker keeps this file.
bool FreezeResourcesLinked() { return kRegistered; }
