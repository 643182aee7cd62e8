#include "SceneKernels.h"

#include <atomic>
#include <cstring>

#include "Noise.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CEPCI32_SCENE_X86_VECTORS 1
#include <immintrin.h>
#endif

namespace cepci32 {
namespace {

void plainNoise(uint32_t frameKey, uint32_t first, int count, uint8_t* index) {
  for (int x = 0; x < count; ++x)
    index[x] = static_cast<uint8_t>(pixelNoise(frameKey, first + uint32_t(x)) + kNoiseAmplitude);
}

void plainPaint(const uint8_t* index, int count, const RunColours& colours, uint8_t* out) {
  for (int x = 0; x < count; ++x, out += 3) {
    const int i = index[x];
    out[0] = colours.value[0][i];
    out[1] = colours.value[1][i];
    out[2] = colours.value[2][i];
  }
}

constexpr SceneKernels kPlainKernels{plainNoise, plainPaint};

// Grey objects, the panel above all, have one value a noise level for all
// three channels: the vector kernels look it up once a pixel, then copy it
// to the three bytes.
bool isGrey(const RunColours& colours) {
  return std::memcmp(colours.value[0], colours.value[1], 7) == 0 &&
         std::memcmp(colours.value[1], colours.value[2], 7) == 0;
}

#ifdef CEPCI32_SCENE_X86_VECTORS

// The vector noise is pixelNoise on every lane, with two steps changed for
// cheaper ones that give the same numbers:
// - the pixel index times the golden-ratio constant grows by a constant
//   from one vector to the next (arithmetic modulo 2^32 either way);
// - (h >> 8) % 7 of a 24-bit v: 4096 = 7 * 585 + 1, so v = a * 4096 + b
//   leaves the remainder of s = a + b (under 8192), and for such s
//   s / 7 = (s * 37450) >> 18 exactly (37450 * 7 = 2^18 + 6, and 6 s < 2^18):
//   the high half of a 16-bit product shifted by 2, worked out on 16-bit
//   lanes once the sums are packed, twice the pixels an instruction.
// The 32-bit arithmetic is written with the compiler's vector types, and
// the AVX-512 byte permutes in their zero-masked form: GCC 12's plain
// AVX-512 shift, narrowing and permute intrinsics warn of an uninitialised
// value in its own headers.
constexpr uint32_t kIndexFactor = 0x9e3779b1u;
constexpr uint32_t kMix1 = 0x85ebca6bu, kMix2 = 0xc2b2ae35u;
constexpr uint32_t kSevenths = 37450;
static_assert(uint64_t(kSevenths) * 7 == (1u << 18) + 6 && 6 * 8192 < (1 << 18), "s / 7 by multiply is exact");

#define CEPCI32_AVX2 __attribute__((target("avx2")))
#define CEPCI32_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

typedef uint32_t U32x8 __attribute__((vector_size(32)));
typedef uint32_t U32x16 __attribute__((vector_size(64)));

// s % 7 of each 16-bit lane.
CEPCI32_AVX2 inline __m256i remainderOfSeven16(__m256i s) {
  const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(s, _mm256_set1_epi16(short(kSevenths))), 2);
  return _mm256_sub_epi16(s, _mm256_sub_epi16(_mm256_slli_epi16(q, 3), q));
}

// The sum s of each lane (above), whose remainder of 7 is the noise index.
CEPCI32_AVX2 inline U32x8 noiseSum8(U32x8 scaledIndex, uint32_t key) {
  U32x8 h = scaledIndex ^ key;
  h ^= h >> 16;
  h *= kMix1;
  h ^= h >> 13;
  h *= kMix2;
  h ^= h >> 16;
  const U32x8 v = h >> 8;
  return (v >> 12) + (v & 0xfffu);
}

CEPCI32_AVX512 inline U32x16 noiseSum16(U32x16 scaledIndex, uint32_t key) {
  U32x16 h = scaledIndex ^ key;
  h ^= h >> 16;
  h *= kMix1;
  h ^= h >> 13;
  h *= kMix2;
  h ^= h >> 16;
  const U32x16 v = h >> 8;
  return (v >> 12) + (v & 0xfffu);
}

// s % 7 of each 16-bit lane.
CEPCI32_AVX512 inline __m512i remainderOfSeven32(__m512i s) {
  const __m512i q = _mm512_srli_epi16(_mm512_mulhi_epu16(s, _mm512_set1_epi16(short(kSevenths))), 2);
  return _mm512_sub_epi16(s, _mm512_sub_epi16(_mm512_slli_epi16(q, 3), q));
}

CEPCI32_AVX2 void avx2Noise(uint32_t frameKey, uint32_t first, int count, uint8_t* index) {
  U32x8 scaled = (U32x8{0, 1, 2, 3, 4, 5, 6, 7} + first) * kIndexFactor;
  const U32x8 step = U32x8{} + 8 * kIndexFactor;
  // The packs work within 128-bit halves; this puts the 32 bytes in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int x = 0;
  for (; x + 32 <= count; x += 32) {
    const __m256i a = __m256i(noiseSum8(scaled, frameKey));
    const __m256i b = __m256i(noiseSum8(scaled + step, frameKey));
    const __m256i c = __m256i(noiseSum8(scaled + 2 * step, frameKey));
    const __m256i d = __m256i(noiseSum8(scaled + 3 * step, frameKey));
    scaled += 4 * step;
    const __m256i bytes = _mm256_packus_epi16(remainderOfSeven16(_mm256_packus_epi32(a, b)),
                                              remainderOfSeven16(_mm256_packus_epi32(c, d)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(index + x), _mm256_permutevar8x32_epi32(bytes, order));
  }
  plainNoise(frameKey, first + uint32_t(x), count - x, index + x);
}

// Where each output byte of a 32-pixel block (96 bytes, three registers)
// finds its pixel. The byte shuffle works within 128-bit halves, so the
// first register reads pixels 0..15 in both halves, the second 0..15 and
// 16..31, the third 16..31 in both; these give the pixel within that half.
struct Avx2PaintTables {
  alignas(32) uint8_t pixel[3][32];
  alignas(32) uint8_t green[3][32];  // 0x80 where the byte is a green one
  alignas(32) uint8_t red[3][32];
  alignas(16) uint8_t pixel16[3][16];  // the same for a 16-pixel block
  alignas(16) uint8_t green16[3][16];
  alignas(16) uint8_t red16[3][16];
  constexpr Avx2PaintTables() : pixel(), green(), red(), pixel16(), green16(), red16() {
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < 32; ++j) {
        const int byte = 32 * k + j, half = j / 16;
        const int base = (k == 0 || (k == 1 && half == 0)) ? 0 : 16;
        pixel[k][j] = uint8_t(byte / 3 - base);
        green[k][j] = byte % 3 == 1 ? 0x80 : 0;
        red[k][j] = byte % 3 == 2 ? 0x80 : 0;
      }
      for (int j = 0; j < 16; ++j) {
        const int byte = 16 * k + j;
        pixel16[k][j] = uint8_t(byte / 3);
        green16[k][j] = byte % 3 == 1 ? 0x80 : 0;
        red16[k][j] = byte % 3 == 2 ? 0x80 : 0;
      }
    }
  }
};
constexpr Avx2PaintTables kAvx2Paint;

CEPCI32_AVX2 inline __m256i load256(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
CEPCI32_AVX2 inline __m128i load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

CEPCI32_AVX2 void avx2Paint(const uint8_t* index, int count, const RunColours& colours, uint8_t* out) {
  const __m128i blue16 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(colours.value[0]));
  const __m128i green16 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(colours.value[1]));
  const __m128i red16 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(colours.value[2]));
  const __m256i blue = _mm256_broadcastsi128_si256(blue16);
  const __m256i green = _mm256_broadcastsi128_si256(green16);
  const __m256i red = _mm256_broadcastsi128_si256(red16);
  int x = 0;
  if (isGrey(colours)) {
    for (; x + 32 <= count; x += 32, out += 96) {
      const __m256i level = _mm256_shuffle_epi8(blue, load256(index + x));
      const __m256i source[3] = {_mm256_permute2x128_si256(level, level, 0x00), level,
                                 _mm256_permute2x128_si256(level, level, 0x11)};
      for (int k = 0; k < 3; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * k),
                            _mm256_shuffle_epi8(source[k], load256(kAvx2Paint.pixel[k])));
    }
  }
  for (; x + 32 <= count; x += 32, out += 96) {
    const __m256i source[3] = {_mm256_broadcastsi128_si256(load128(index + x)), load256(index + x),
                               _mm256_broadcastsi128_si256(load128(index + x + 16))};
    for (int k = 0; k < 3; ++k) {
      const __m256i i = _mm256_shuffle_epi8(source[k], load256(kAvx2Paint.pixel[k]));
      __m256i bytes = _mm256_blendv_epi8(_mm256_shuffle_epi8(blue, i), _mm256_shuffle_epi8(green, i),
                                         load256(kAvx2Paint.green[k]));
      bytes = _mm256_blendv_epi8(bytes, _mm256_shuffle_epi8(red, i), load256(kAvx2Paint.red[k]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * k), bytes);
    }
  }
  if (x + 16 <= count) {
    const __m128i source = load128(index + x);
    for (int k = 0; k < 3; ++k) {
      const __m128i i = _mm_shuffle_epi8(source, load128(kAvx2Paint.pixel16[k]));
      __m128i bytes = _mm_blendv_epi8(_mm_shuffle_epi8(blue16, i), _mm_shuffle_epi8(green16, i),
                                      load128(kAvx2Paint.green16[k]));
      bytes = _mm_blendv_epi8(bytes, _mm_shuffle_epi8(red16, i), load128(kAvx2Paint.red16[k]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), bytes);
    }
    x += 16;
    out += 48;
  }
  plainPaint(index + x, count - x, colours, out);
}

CEPCI32_AVX512 void avx512Noise(uint32_t frameKey, uint32_t first, int count, uint8_t* index) {
  U32x16 scaled = (U32x16{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15} + first) * kIndexFactor;
  const U32x16 step = U32x16{} + 16 * kIndexFactor;
  // The packs work within 128-bit quarters, leaving quarter q with four
  // pixels of each part; this puts the 64 bytes in order. (A narrowing
  // store of each part alone is several times slower on some processors.)
  const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  int x = 0;
  for (; x + 64 <= count; x += 64) {
    const __m512i a = __m512i(noiseSum16(scaled, frameKey));
    const __m512i b = __m512i(noiseSum16(scaled + step, frameKey));
    const __m512i c = __m512i(noiseSum16(scaled + 2 * step, frameKey));
    const __m512i d = __m512i(noiseSum16(scaled + 3 * step, frameKey));
    scaled += 4 * step;
    const __m512i bytes = _mm512_packus_epi16(remainderOfSeven32(_mm512_packus_epi32(a, b)),
                                              remainderOfSeven32(_mm512_packus_epi32(c, d)));
    _mm512_storeu_si512(index + x, _mm512_maskz_permutexvar_epi32(0xffff, order, bytes));
  }
  plainNoise(frameKey, first + uint32_t(x), count - x, index + x);
}

// Output byte j of register k of a 64-pixel block (192 bytes) is channel
// (64k + j) % 3 of pixel (64k + j) / 3; the channel's seven values sit at
// 8 * channel in the colour register.
struct Avx512PaintTables {
  alignas(64) uint8_t pixel[3][64];
  alignas(64) uint8_t channel[3][64];
  constexpr Avx512PaintTables() : pixel(), channel() {
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 64; ++j) {
        pixel[k][j] = uint8_t((64 * k + j) / 3);
        channel[k][j] = uint8_t(8 * ((64 * k + j) % 3));
      }
  }
};
constexpr Avx512PaintTables kAvx512Paint;

CEPCI32_AVX512 void avx512Paint(const uint8_t* index, int count, const RunColours& colours, uint8_t* out) {
  static_assert(sizeof(RunColours) == 24, "the three channels' tables lie back to back");
  const __m512i table = _mm512_maskz_loadu_epi8(0xffffffull, &colours);
  __m512i pixel[3], channel[3];
  for (int k = 0; k < 3; ++k) {
    pixel[k] = _mm512_load_si512(kAvx512Paint.pixel[k]);
    channel[k] = _mm512_load_si512(kAvx512Paint.channel[k]);
  }
  int x = 0;
  if (isGrey(colours)) {
    for (; x + 64 <= count; x += 64, out += 192) {
      const __m512i level = _mm512_maskz_permutexvar_epi8(~0ull, _mm512_loadu_si512(index + x), table);
      for (int k = 0; k < 3; ++k)
        _mm512_storeu_si512(out + 64 * k, _mm512_maskz_permutexvar_epi8(~0ull, pixel[k], level));
    }
  }
  for (; x + 64 <= count; x += 64, out += 192) {
    const __m512i i = _mm512_loadu_si512(index + x);
    for (int k = 0; k < 3; ++k) {
      const __m512i at = _mm512_add_epi8(_mm512_maskz_permutexvar_epi8(~0ull, pixel[k], i), channel[k]);
      _mm512_storeu_si512(out + 64 * k, _mm512_maskz_permutexvar_epi8(~0ull, at, table));
    }
  }
  // The last pixels: masked loads and stores touch nothing past the run.
  const int left = count - x;
  if (left <= 0) return;
  const __m512i i = _mm512_maskz_loadu_epi8(~0ull >> (64 - left), index + x);
  const int bytes = 3 * left;
  for (int k = 0; k < 3 && 64 * k < bytes; ++k) {
    const int inThis = bytes - 64 * k;
    const __mmask64 keep = inThis >= 64 ? ~0ull : ~0ull >> (64 - inThis);
    const __m512i at = _mm512_add_epi8(_mm512_maskz_permutexvar_epi8(~0ull, pixel[k], i), channel[k]);
    _mm512_mask_storeu_epi8(out + 64 * k, keep, _mm512_maskz_permutexvar_epi8(~0ull, at, table));
  }
}

constexpr SceneKernels kAvx2Kernels{avx2Noise, avx2Paint};
constexpr SceneKernels kAvx512Kernels{avx512Noise, avx512Paint};

bool runsAvx2() { return __builtin_cpu_supports("avx2"); }
bool runsAvx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}

#endif

const SceneKernels* kernelsOfWidth(int bits) {
  if (bits == kPlainScene) return &kPlainKernels;
#ifdef CEPCI32_SCENE_X86_VECTORS
  __builtin_cpu_init();
  if (bits == 256 && runsAvx2()) return &kAvx2Kernels;
  if (bits == 512 && runsAvx512()) return &kAvx512Kernels;
#endif
  return nullptr;
}

const SceneKernels* widestKernels() {
  const std::vector<int> widths = sceneVectorWidthsRunHere();
  return kernelsOfWidth(widths.back());
}

std::atomic<const SceneKernels*> chosen{nullptr};

}  // namespace

std::vector<int> sceneVectorWidthsRunHere() {
  std::vector<int> widths;
  for (int bits : {kPlainScene, 256, 512})
    if (kernelsOfWidth(bits)) widths.push_back(bits);
  return widths;
}

const SceneKernels& sceneKernels() {
  const SceneKernels* kernels = chosen.load(std::memory_order_acquire);
  if (!kernels) {
    // Two first frames on two threads pick the same kernels.
    kernels = widestKernels();
    chosen.store(kernels, std::memory_order_release);
  }
  return *kernels;
}

bool useSceneVectorWidth(int bits) {
  const SceneKernels* kernels = kernelsOfWidth(bits);
  if (!kernels) return false;
  chosen.store(kernels, std::memory_order_release);
  return true;
}

}  // namespace cepci32
