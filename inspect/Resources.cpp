// The program's compiled-in resources: the window's form description, the
// application icon and the captions' font, cut down to the form's characters.
#include "Tfreeze.h"
#include "vcl/FormIO.h"
#include "vcl/Forms.h"

#include "MAINICON.xpm"

namespace {

const char kTfreezeForm[] =
#include "Tfreeze.dfm.inc"
    ;

#include "CaptionFonts.inc"

}  // namespace

void RegisterFreezeResources() {
  RegisterFormResource("TFREEZE", kTfreezeForm);
  RegisterIconResource("MAINICON", MAINICON_xpm);
  for (const auto& font : kCaptionFonts) RegisterFontResource(font.data, font.size);
}
