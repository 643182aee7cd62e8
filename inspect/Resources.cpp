// The program's compiled-in resources: the window's form description and
// the application icon.
#include "Tfreeze.h"
#include "vcl/FormIO.h"
#include "vcl/Forms.h"

#include "MAINICON.xpm"

namespace {

const char kTfreezeForm[] =
#include "Tfreeze.dfm.inc"
    ;

}  // namespace

void RegisterFreezeResources() {
  RegisterFormResource("TFREEZE", kTfreezeForm);
  RegisterIconResource("MAINICON", MAINICON_xpm);
}
