// Message boxes.
//
// Unattended runs: with the setting FREEZE_MESSAGE_LOG=FILE every message box
// is appended to FILE as one line, "<icon>\t<caption>\t<text>" (icon: none,
// stop or information; tabs and newlines in the text escaped as \t and \n),
// and answered OK at once instead of waiting for the operator.
#ifndef VCL_DIALOGS_H
#define VCL_DIALOGS_H

#include "vcl/System.h"

// The plain message box: modal, centred on the screen, the application's
// title as caption, no icon, one OK button.
void ShowMessage(const String& text);

#endif
