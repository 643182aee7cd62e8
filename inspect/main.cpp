// The station's program entry. It takes no arguments and reads no
// configuration: every setting is held in the window's form description
// (the card library reads its own settings from the environment).
#include "DesktopDrive.h"
#include "Tfreeze.h"
#include "vcl/Forms.h"
#include "vcl/Signals.h"

int main() {
  MapDriveDForDesktopStart();
  RegisterFreeze();
  TApplicationHost host;  // the program file names it; no command line reaches Qt
  CloseMainFormOnTerminationSignals();
  try {
    Tfreeze* freeze = nullptr;
    Application->Initialize();
    Application->CreateForm(&freeze);
    Application->Run();
  } catch (const Exception& e) {
    // A failure while the window is built ends the program before it shows,
    // with status 0 (docs/behaviour.md, "A failed start ends with status 0").
    Application->ShowException(e);
  }
  return 0;
}
