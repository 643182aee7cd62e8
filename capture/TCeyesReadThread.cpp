#include "TCeyesReadThread.h"

TCeyesReadThread::TCeyesReadThread() : TThread(true) { SetFreeOnTerminate(true); }

void TCeyesReadThread::Execute() {
  // No pause between cycles: the pace is the main thread's, which waits for
  // the card inside each grab.
  while (!Terminated()) Synchronize([this] { DoRead(); });
}

void TCeyesReadThread::DoRead() {
  if (OnRead) OnRead(this);
}
