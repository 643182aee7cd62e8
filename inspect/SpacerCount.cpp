// The count runs in the widest vectors the processor has; every width gives
// the same count and the same bytes.
#include "SpacerCount.h"

namespace spacer_count_16 {
// Defined by SpacerCountKernel.h, which each width's own source file includes with
// FREEZE_SPACER_KERNEL set to one of these namespaces; the names must match.
int32_t CountSpacers(uint8_t* frame);
}
#ifdef FREEZE_SPACER_HAS_WIDE
namespace spacer_count_32 {
int32_t CountSpacers(uint8_t* frame);
}
namespace spacer_count_64 {
int32_t CountSpacers(uint8_t* frame);
}
namespace spacer_count_64_vbmi {
int32_t CountSpacers(uint8_t* frame);
}
#endif

bool SpacerVectorsRun(SpacerVectors vectors) {
  switch (vectors) {
    case SpacerVectors::k16Bytes:
      // Holds on any processor the program is built for, as this width falls back to plain loops
      // without SSE2.
      return true;
    case SpacerVectors::k32Bytes:
#ifdef FREEZE_SPACER_HAS_WIDE
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
    case SpacerVectors::k64Bytes:
#ifdef FREEZE_SPACER_HAS_WIDE
      // BMI2 is asked for as well because the 64-byte kernel packs its block bits with _pext_u64.
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
#else
      return false;
#endif
    case SpacerVectors::k64BytesGathered:
#ifdef FREEZE_SPACER_HAS_WIDE
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2") &&
             __builtin_cpu_supports("avx512vbmi");
#else
      return false;
#endif
  }
  return false;
}

// Does not ask the processor itself: call it only with a width SpacerVectorsRun accepts, or the
// kernel may meet an illegal instruction. Without the wide builds, every value ends in the 16-byte
// count.
int32_t CountSpacersWith(SpacerVectors vectors, uint8_t* frame) {
#ifdef FREEZE_SPACER_HAS_WIDE
  if (vectors == SpacerVectors::k64BytesGathered) return spacer_count_64_vbmi::CountSpacers(frame);
  if (vectors == SpacerVectors::k64Bytes) return spacer_count_64::CountSpacers(frame);
  if (vectors == SpacerVectors::k32Bytes) return spacer_count_32::CountSpacers(frame);
#endif
  (void)vectors;
  return spacer_count_16::CountSpacers(frame);
}

int32_t CountSpacers(uint8_t* frame) {
  // Chosen once, on the first call, from the widest down: a processor with AVX-512BW and BMI2 but
  // no VBMI gets k64Bytes.
  static const SpacerVectors widest = SpacerVectorsRun(SpacerVectors::k64BytesGathered) ? SpacerVectors::k64BytesGathered
                                      : SpacerVectorsRun(SpacerVectors::k64Bytes)       ? SpacerVectors::k64Bytes
                                      : SpacerVectorsRun(SpacerVectors::k32Bytes)       ? SpacerVectors::k32Bytes
                                                                                        : SpacerVectors::k16Bytes;
  return CountSpacersWith(widest, frame);
}
