// Closing the program from outside: SIGTERM, SIGINT and SIGHUP close the
// main form the way its close box does, so the message loop ends, the forms
// are destroyed and the card is released, and the program exits 0.
#ifndef VCL_SIGNALS_H
#define VCL_SIGNALS_H

// Call once, after the application object exists.
void CloseMainFormOnTerminationSignals();

#endif
