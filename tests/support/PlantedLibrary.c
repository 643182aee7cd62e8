/* A stand-in carrying the name of a library the station loads, left in a
   folder the station is started from. Loaded in place of the real one, it
   ends the process before the station's main: the loader misses the real
   one's symbols, or else this constructor exits with a status no run of the
   station gives. */
#include <unistd.h>

__attribute__((constructor)) static void EndAtLoad(void) { _exit(99); }
