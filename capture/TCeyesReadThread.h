// The live preview's thread. It only loops: each pass hands one step to the
// main thread with Synchronize and waits there until the step has run, so
// grabs, events and paints all happen on the main thread.
#ifndef CAPTURE_TCEYESREADTHREAD_H
#define CAPTURE_TCEYESREADTHREAD_H

#include "vcl/Classes.h"

class TCeyesReadThread : public TThread {
 public:
  // Created suspended, with no step, freeing itself once its loop ends.
  TCeyesReadThread();

  // The step run once per cycle on the main thread, with the thread as
  // Sender. Only ever read and written on the main thread.
  TNotifyEvent OnRead;

 protected:
  void Execute() override;

 private:
  void DoRead();
};

#endif
