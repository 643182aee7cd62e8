// The count in 32-byte vectors; this file alone is built for AVX2, and
// SpacerCount.cpp calls it only where the processor runs AVX2.
#define FREEZE_SPACER_KERNEL spacer_count_32
#include "SpacerCountKernel.h"

#ifndef __AVX2__
#error "build this file for AVX2 (-mavx2)"
#endif
