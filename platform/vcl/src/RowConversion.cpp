// The conversion is most of the drawing's own work (a frame is drawn 30
// times a second), so 24-bit lines go several pixels a step where the
// processor has the vectors for it, chosen once at run time.
#include "RowConversion.h"

#include <QtEndian>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VCL_X86_VECTORS 1
#endif

namespace vcl {
namespace {

// 5-6-5 to 8 bits a channel, each channel's top bits repeated below it: the
// expansion the picture has always been shown with.
QRgb FromRgb565(unsigned v) {
  const unsigned r = (v >> 11) & 0x1f, g = (v >> 5) & 0x3f, b = v & 0x1f;
  return qRgb(int(r << 3 | r >> 2), int(g << 2 | g >> 4), int(b << 3 | b >> 2));
}

QRgb FromBgr(const uchar* p) { return 0xff000000u | unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0]; }

// Four bytes read at once and the fourth replaced by the opaque alpha; the
// line's last pixel by its three bytes, so nothing past the line is read.
void ConvertBgrPlain(const uchar* in, int count, QRgb* out) {
  int i = 0;
  for (; i + 1 < count; ++i, in += 3) {
    uint32_t word;
    std::memcpy(&word, in, 4);
    out[i] = 0xff000000u | (qFromLittleEndian(word) & 0x00ffffffu);
  }
  for (; i < count; ++i, in += 3) out[i] = FromBgr(in);
}

#ifdef VCL_X86_VECTORS
// Four pixels a step with one byte shuffle. Each step reads 16 bytes for
// the 12 it uses, so it stops while 16 remain in the line.
__attribute__((target("ssse3"))) void ConvertBgrSsse3(const uchar* in, int count, QRgb* out) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
  int i = 0;
  for (; count - i >= 6; i += 4, in += 12, out += 4) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_shuffle_epi8(bytes, spread), alpha));
  }
  ConvertBgrPlain(in, count - i, out);
}

// Eight pixels a step: each half of the register takes its four pixels
// from 16 bytes of its own, with the same shuffle; what remains of the
// line goes four at a time as above.
__attribute__((target("avx2"))) void ConvertBgrAvx2(const uchar* in, int count, QRgb* out) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xff000000u));
  int i = 0;
  // The upper half reads bytes 12..27 of the step's 24, so a step needs ten
  // pixels left in the line.
  for (; count - i >= 10; i += 8, in += 24, out += 8) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
    const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_or_si256(_mm256_shuffle_epi8(bytes, spread), alpha));
  }
  ConvertBgrSsse3(in, count - i, out);
}
#endif

}  // namespace

bool CanConvert(BgrConversion way) {
  switch (way) {
    case BgrConversion::Plain:
      return true;
#ifdef VCL_X86_VECTORS
    case BgrConversion::Ssse3: {
      static const bool have = __builtin_cpu_supports("ssse3");
      return have;
    }
    case BgrConversion::Avx2: {
      static const bool have = __builtin_cpu_supports("avx2");
      return have;
    }
#endif
    default:
      return false;
  }
}

BgrConversion FastestBgrConversion() {
  static const BgrConversion fastest = CanConvert(BgrConversion::Avx2)    ? BgrConversion::Avx2
                                       : CanConvert(BgrConversion::Ssse3) ? BgrConversion::Ssse3
                                                                          : BgrConversion::Plain;
  return fastest;
}

void ConvertBgrRow(BgrConversion way, const uchar* in, int count, QRgb* out) {
  switch (way) {
#ifdef VCL_X86_VECTORS
    case BgrConversion::Avx2:
      ConvertBgrAvx2(in, count, out);
      return;
    case BgrConversion::Ssse3:
      ConvertBgrSsse3(in, count, out);
      return;
#endif
    default:
      ConvertBgrPlain(in, count, out);
      return;
  }
}

void ConvertRow(const uchar* in, int bitCount, int count, QRgb* out) {
  switch (bitCount) {
    case 16:
      for (int i = 0; i < count; ++i, in += 2) out[i] = FromRgb565(unsigned(in[0]) | unsigned(in[1]) << 8);
      break;
    case 24:
      ConvertBgrRow(FastestBgrConversion(), in, count, out);
      break;
    default:  // 32: blue, green, red, unused
      for (int i = 0; i < count; ++i, in += 4) out[i] = FromBgr(in);
      break;
  }
}

}  // namespace vcl
