// The angle and the texts of the cross mark result.
#include "CrossLocate.h"

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vcl/SysUtils.h"

// The fifteenth digit of the angle depends on the scaling being done with a
// 64-bit significand; a narrower long double would show other digits.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the cross angle needs an extended long double (64-bit significand)");

#ifdef __FAST_MATH__
#error "the cross angle must not be built with fast-math: it would reorder the extended steps"
#endif

namespace {

// The double nearest 3.141592654, not pi: the shown digits are those of this
// divisor (docs/behaviour.md, "The approximate π in the cross angle").
constexpr double kPiApprox = 3.141592654;

// Each step is its own long double expression and every intermediate that
// is held between steps is stored to a double, as the figures on screen were
// formed. x87 long double arithmetic has no fused multiply-add to contract
// into, and without fast-math the compiler keeps the order.
double ScaleToDegrees(double radians) {
  const long double product = static_cast<long double>(radians) * 180.0L;
  const long double quotient = product / static_cast<long double>(kPiApprox);
  return static_cast<double>(quotient);
}

double FoldIntoHalfTurn(double degrees) {
  if (degrees < 0) {
    const long double folded = static_cast<long double>(degrees) + 180.0L;
    return static_cast<double>(folded);
  }
  return degrees;
}

}  // namespace

double CrossAngleDegrees(int32_t q) {
  const double radians = std::atan(static_cast<double>(q));
  return FoldIntoHalfTurn(ScaleToDegrees(radians));
}

namespace cross {

namespace {

int32_t FirstBrightPixelByPixel(const uint8_t* run, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (run[3 * i + 1] >= kBrightGreen) return i;
  return count;
}

// Sixteen pixels, 48 bytes, at a time: a byte is bright where it is at least
// the bright green (its maximum with that value is itself), and of those
// only the green bytes (1, 4, 7, ...) count.
int32_t FirstBrightSixteenAtATime(const uint8_t* run, int32_t count) {
  int32_t i = 0;
#if defined(__SSE2__)
  constexpr uint64_t kGreenBits = 0x492492492492ull;  // bits 1, 4, 7, ..., 46
  static_assert((kGreenBits & 0x7) == 0x2 && kGreenBits >> 46 == 1, "the green bytes of 16 pixels");
  const __m128i bright = _mm_set1_epi8(static_cast<char>(kBrightGreen));
  const auto brightBits = [&bright](const uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, bright), v))));
  };
  for (; i + 16 <= count; i += 16) {
    const uint8_t* p = run + 3 * i;
    const uint64_t bits = (brightBits(p) | brightBits(p + 16) << 16 | brightBits(p + 32) << 32) & kGreenBits;
    if (bits != 0) return i + __builtin_ctzll(bits) / 3;
  }
#endif
  return i + FirstBrightPixelByPixel(run + 3 * i, count - i);
}

#if defined(__x86_64__)
// Sixty-four pixels, 192 bytes, at a time, compared straight into mask
// registers; the green bytes are every third from byte 1, so in the three
// 64-byte parts they fall on the bits b with b % 3 == 1, 0 and 2. A whole
// step's three parts are looked at together, one branch a step; the run's
// last pixels are taken in the same way with the bytes past the run masked
// off, so the load does not touch them, whatever lies there.
constexpr uint64_t kEveryThird = 0x9249249249249249ull;  // bits 0, 3, ..., 63
constexpr uint64_t kGreenBits[3] = {kEveryThird << 1, kEveryThird, kEveryThird << 2};
static_assert((kGreenBits[0] & 0x7) == 0x2 && (kGreenBits[1] & 0x7) == 0x1 && (kGreenBits[2] & 0x7) == 0x4,
              "bytes 1, 64 and 128 are green");

// The bright green bytes among `bytes` of the 64 at p.
__attribute__((target("avx512bw"), always_inline)) inline uint64_t BrightGreenBytes(const uint8_t* p, __mmask64 bytes,
                                                                                   uint64_t green) {
  const __m512i bright = _mm512_set1_epi8(static_cast<char>(kBrightGreen));
  return _mm512_mask_cmpge_epu8_mask(bytes, _mm512_maskz_loadu_epi8(bytes, p), bright) & green;
}

// The first bright pixel of the 64-pixel step at p, of whose three parts
// only the bytes in `part0`, `part1` and `part2` are in the run; -1 when
// none is.
__attribute__((target("avx512bw"), always_inline)) inline int32_t FirstOfStep(const uint8_t* p, __mmask64 part0,
                                                                              __mmask64 part1, __mmask64 part2) {
  const uint64_t b0 = BrightGreenBytes(p, part0, kGreenBits[0]);
  const uint64_t b1 = BrightGreenBytes(p + 64, part1, kGreenBits[1]);
  const uint64_t b2 = BrightGreenBytes(p + 128, part2, kGreenBits[2]);
  if ((b0 | b1 | b2) == 0) return -1;
  const int32_t byte = b0 ? __builtin_ctzll(b0) : b1 ? 64 + __builtin_ctzll(b1) : 128 + __builtin_ctzll(b2);
  return byte / 3;
}

__attribute__((target("avx512bw"))) int32_t FirstBrightSixtyFourAtATime(const uint8_t* run, int32_t count) {
  constexpr __mmask64 kAll = ~__mmask64(0);
  int32_t i = 0;
  for (; i + 64 <= count; i += 64) {
    const int32_t first = FirstOfStep(run + 3 * i, kAll, kAll, kAll);
    if (first >= 0) return i + first;
  }
  const int32_t bytes = 3 * (count - i);
  if (bytes == 0) return count;
  const auto inRun = [bytes](int part) {
    const int32_t left = bytes - 64 * part;
    return left >= 64 ? kAll : left <= 0 ? __mmask64(0) : (__mmask64(1) << left) - 1;
  };
  const int32_t first = FirstOfStep(run + 3 * i, inRun(0), inRun(1), inRun(2));
  return first >= 0 ? i + first : count;
}
#endif

}  // namespace

int32_t FirstBrightInRunAtWidth(int pixelsAStep, const uint8_t* run, int32_t count) {
  switch (pixelsAStep) {
#if defined(__x86_64__)
    case 64:
      return FirstBrightSixtyFourAtATime(run, count);
#endif
    case 16:
      return FirstBrightSixteenAtATime(run, count);
    default:
      return FirstBrightPixelByPixel(run, count);
  }
}

bool RunWidthRunsHere(int pixelsAStep) {
#if defined(__x86_64__)
  if (pixelsAStep == 64) return __builtin_cpu_supports("avx512bw");
#endif
  return pixelsAStep == 1 || pixelsAStep == 16;
}

int32_t FirstBrightInRun(const uint8_t* run, int32_t count) {
  static const int widest = RunWidthRunsHere(64) ? 64 : 16;
  return FirstBrightInRunAtWidth(widest, run, count);
}

void FinishCrossResult(CrossResult& r) {
  r.xText = IntToStr(r.X);
  r.yText = IntToStr(r.Y);
  r.upright = r.X1 == r.X2;
  if (r.upright) {
    r.q = 0;
    r.theta = 0;
    r.thetaText.clear();
    // docs/behaviour.md, "θ=0" for an upright arm, and the θ label left alone.
    r.message = "\xCE\xB8=0";  // θ=0
    return;
  }
  // The row difference of the end rows over the column difference, truncated
  // to a whole quotient: the angle only takes the values of whole quotients
  // (docs/behaviour.md, "The angle of a whole quotient").
  r.q = (r.Y2 - r.Y1) / (r.X1 - r.X2);
  r.theta = CrossAngleDegrees(r.q);
  r.thetaText = FloatToStr(r.theta);
  r.message = "ok";
}

}  // namespace cross
