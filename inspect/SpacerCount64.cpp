// The count in 64-byte vectors; this file alone is built for AVX-512BW, and
// SpacerCount.cpp calls it only where the processor runs AVX-512BW.
#define FREEZE_SPACER_KERNEL spacer_count_64
#include "SpacerCountKernel.h"

#ifndef __AVX512BW__
#error "build this file for AVX-512BW (-mavx512bw)"
#endif
