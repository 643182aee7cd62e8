// The count in 64-byte vectors with the blue bytes gathered by AVX-512 VBMI;
// this file alone is built for it, and SpacerCount.cpp calls it only where
// the processor runs AVX-512BW and VBMI.
#define FREEZE_SPACER_KERNEL spacer_count_64_vbmi
#include "SpacerCountKernel.h"

#if !defined(__AVX512BW__) || !defined(__AVX512VBMI__)
#error "build this file for AVX-512BW and VBMI (-mavx512bw -mavx512vbmi)"
#endif
