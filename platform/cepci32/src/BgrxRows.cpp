#include "BgrxRows.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CEPCI32_X86_VECTORS 1
#endif

namespace cepci32 {
namespace {

void packPlain(const uint8_t* in, int pixels, uint8_t* out) {
  for (int i = 0; i < pixels; ++i, in += 4, out += 3) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  }
}

#ifdef CEPCI32_X86_VECTORS
// Sixteen pixels a step: each 16 bytes read give their 12 colour bytes at
// the bottom of a register, and three registers of 16 are put together
// from the four by byte shifts.
__attribute__((target("ssse3"))) void packSsse3(const uint8_t* in, int pixels, uint8_t* out) {
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int i = 0;
  for (; pixels - i >= 16; i += 16, in += 64, out += 48) {
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), pack);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)), pack);
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32)), pack);
    const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48)), pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  packPlain(in, pixels - i, out);
}

// Eight pixels a step: each half packs its four pixels to 12 bytes, and a
// dword permutation lays the two twelves side by side. The store writes 32
// bytes for the step's 24, the last 8 overwritten by the next step, so a
// step needs three pixels more left in the row; the row's last step stores
// its 24 bytes alone, through a mask. A frame's rows were written by the
// thread that received it, whose cache holds them: asking for the bytes
// 4 KiB ahead keeps more of them on their way at once.
__attribute__((target("avx2"))) __m256i packedAvx2(const uint8_t* in) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bytes, pack), together);
}

__attribute__((target("avx2"))) void packAvx2(const uint8_t* in, int pixels, uint8_t* out) {
  constexpr uintptr_t kAhead = 4096;
  const __m256i firstSix = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, 0, 0);
  int i = 0;
  for (; pixels - i >= 11; i += 8, in += 32, out += 24) {
    if ((i & 15) == 0) _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(in) + kAhead), _MM_HINT_T0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packedAvx2(in));
  }
  for (; pixels - i >= 8; i += 8, in += 32, out += 24)
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out), firstSix, packedAvx2(in));
  packPlain(in, pixels - i, out);
}
#endif

}  // namespace

bool canPack(BgrxPacking way) {
  switch (way) {
    case BgrxPacking::Plain:
      return true;
#ifdef CEPCI32_X86_VECTORS
    case BgrxPacking::Ssse3: {
      static const bool have = __builtin_cpu_supports("ssse3");
      return have;
    }
    case BgrxPacking::Avx2: {
      static const bool have = __builtin_cpu_supports("avx2");
      return have;
    }
#else
    default:
      return false;
#endif
  }
  return false;
}

BgrxPacking fastestBgrxPacking() {
  static const BgrxPacking fastest = canPack(BgrxPacking::Avx2)    ? BgrxPacking::Avx2
                                     : canPack(BgrxPacking::Ssse3) ? BgrxPacking::Ssse3
                                                                   : BgrxPacking::Plain;
  return fastest;
}

void packBgrxRow(BgrxPacking way, const uint8_t* in, int pixels, uint8_t* out) {
  switch (way) {
#ifdef CEPCI32_X86_VECTORS
    case BgrxPacking::Avx2:
      packAvx2(in, pixels, out);
      return;
    case BgrxPacking::Ssse3:
      packSsse3(in, pixels, out);
      return;
#endif
    default:
      packPlain(in, pixels, out);
  }
}

}  // namespace cepci32
