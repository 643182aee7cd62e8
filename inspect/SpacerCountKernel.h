// The count is the plain rule (marking block by block, then the scan with
// its square and three sweeps) made fast; what makes it fast rests on these
// facts, each checked against the tests' plain statement of the rule on
// random frames:
//  - Blocks skipped: marking leaves white only on the rows of a block it
//    marked a pixel on, or in a block that already held a pixel of blue 255,
//    and the sweeps only ever turn white into something else. The scan
//    visits on each row just those blocks, and skips one whose 9 pixels on
//    the row hold no white any more. Rows without a pixel to mark are not
//    written back: they would be written as they were. Marking a block row
//    reads and writes only its own pixels, so the block rows are marked in
//    any order that finishes before the scan: from the top down, which
//    leaves the scan's first rows freshest in the cache.
//  - Liveness kept from the first visit: the left sweep turns white into
//    black, and both are live, so a pixel's liveness does not change while
//    the sweep runs. Rows 1..4 of the column at c are row 0 of the columns
//    at c + 640, c + 1280, c + 1920 and c + 2560, which the sweep, walking
//    down the index, met before; their liveness is kept from then. Once the
//    sweep is a row past its start, those rows were cleared of white as
//    well, and only row 0 is left to clear. A column is live when any of
//    its rows is, so where row 0 is live in every column of a group the
//    kept rows are not asked.
//  - Runs looked at once: an upward run longer than a row overlaps the run
//    before it, which was just cleared of white; only its new part is read.
//    Such runs together are one stretch of the index without white, and
//    since nothing turns white again, the scan passes over the rows inside
//    it. The first run, too, overlaps what the square and the left sweep
//    cleared when the sweep crossed a row or more; only its last row's
//    length is read.
//  - A vector at once: the left sweep takes as many columns as a vector has
//    bytes in one step only while all of them are live (else it goes on
//    column by column, where the rule stops), and the columns, like the
//    pixels of a run, share no pixel. It first goes four columns one by one,
//    the rule itself; the kept liveness above holds between any two groups
//    a row apart, wherever the groups begin. A group's liveness fits one
//    word: the blue bytes of its three vectors fall on different places,
//    so put together they are one vector, whose whites and liveness are
//    one comparison each; no other byte decides either. Where all of a
//    group's pixels are white, each loses the same bytes, so those are
//    cleared by one fixed mask.
//  - Extremes without pixel loops: a block's maximum and minimum are the
//    byte-wise ones of its rows, then of its runs of three pixels, then of
//    its three runs, each step on whole vectors (TakeExtremes); the bytes
//    the steps compute beyond the blocks' own are never read. Where the
//    target has AVX-512 VBMI, each row's blue bytes are gathered one a
//    pixel as it is read (the other bytes play no part in a block's
//    extremes), and the steps down and across go over pixels: a third of
//    the vectors; the last step across picks each block's three runs by
//    their pixels' places, so that all blocks' extremes are one vector.
//  - Background rows passed over: no block's maximum lies above the highest
//    of the extremes down a block row's rows, nor its minimum below their
//    lowest. Where those span less than the contrast and none is 255, no
//    block of the row is marked or holds white, and the steps across are
//    left out (AnyBlockCounts); extra bytes in the columns only widen the
//    span, so they can keep a row in, never pass one over wrongly.
// The vector steps are W bytes wide: 64 (AVX-512BW) where the file including
// this one is built for AVX-512BW and BMI2 (with or without VBMI), 32 (AVX2)
// where it is built for AVX2, else 16 (SSE2) where the target has SSE2, else
// plain loops over 16 bytes giving the same bytes; FREEZE_SPACER_PORTABLE
// picks the plain loops on any target, so that the tests run them too.
// Each width is built in a file of its own, which defines
// FREEZE_SPACER_KERNEL, the namespace its count goes in; SpacerCount.cpp
// picks the widest the processor runs.
//
// Only plain arrays and builtins are used at run time here: an inline
// function of the standard library would be built once for each width and
// the linker would keep either copy for both.
#ifndef INSPECT_SPACERCOUNTKERNEL_H
#define INSPECT_SPACERCOUNTKERNEL_H

#ifndef FREEZE_SPACER_KERNEL
#error "define FREEZE_SPACER_KERNEL, the namespace of this width's count"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "SpacerCount.h"

#if defined(__AVX512BW__) && !defined(FREEZE_SPACER_PORTABLE)
#define FREEZE_SPACER_AVX512 1
#ifndef __BMI2__
#error "build the 64-byte widths for BMI2 as well (-mbmi2)"
#endif
#include <immintrin.h>
#if defined(__AVX512VBMI__)
#define FREEZE_SPACER_VBMI 1
#endif
#elif defined(__AVX2__) && !defined(FREEZE_SPACER_PORTABLE)
#define FREEZE_SPACER_AVX2 1
#include <immintrin.h>
#elif defined(__SSE2__) && !defined(FREEZE_SPACER_PORTABLE)
#define FREEZE_SPACER_SSE2 1
#include <emmintrin.h>
#endif

namespace {

using PixelIndex = std::ptrdiff_t;  // 640 * y + x; sweeps step over it

constexpr int kRowPixels = kFrameWidth;
constexpr uint8_t kWhite = 255;
constexpr uint8_t kBlack = 0;
constexpr int kBlueByte = 0;
constexpr int kGreenByte = 1;
constexpr int kRedByte = 2;

// A block whose blue bytes span less than this is plain background.
constexpr int kMinimumContrast = 14;

// The threshold ladder: lower bounds of the block maximum, tested from the
// lowest up; the last one reached gives the threshold. A block darker than
// every rung is marked whole.
struct Rung {
  int lowestMaximum;
  uint8_t threshold;
};
constexpr Rung kLadder[] = {
    {105, 97},  {110, 100}, {116, 100}, {120, 104}, {122, 104}, {126, 117},
    {131, 120}, {135, 122}, {140, 124}, {144, 130}, {151, 136}, {154, 140},
    {158, 142}, {162, 146}, {170, 154}, {174, 160}, {180, 164},
};
constexpr uint8_t kThresholdBelowLadder = 255;

struct Thresholds {
  uint8_t forMaximum[256];
};
constexpr Thresholds BuildThresholds() {
  Thresholds thresholds{};
  for (int maximum = 0; maximum < 256; ++maximum) {
    uint8_t threshold = kThresholdBelowLadder;
    for (const Rung& rung : kLadder)
      if (maximum >= rung.lowestMaximum) threshold = rung.threshold;
    thresholds.forMaximum[maximum] = threshold;
  }
  return thresholds;
}
constexpr Thresholds kThresholds = BuildThresholds();

// Which blocks hold a white pixel on a row once marking is done. Sweeps only
// ever turn white pixels into something else, so the scan can pass over
// every other block of the row without looking: on a typical frame that is
// nearly all of them. One bit a block (bit j for block column j), one word
// a row of the region, so the scan visits only the blocks that hold white.
using WhiteBlockRow = uint64_t;
static_assert(kSpacerBlocksAcross <= 64, "a block row's blocks fit in one word");

uint8_t* PixelAt(uint8_t* frame, PixelIndex p) { return frame + p * kFrameBytesPerPixel; }

// One bit for each byte of a vector (bit i for byte i), wide enough for the
// widest one.
using LaneBits = uint64_t;

// W bytes side by side, and their byte-wise maximum and minimum: AVX-512BW,
// AVX2 or SSE2 where the target has them, a plain loop elsewhere; the bytes
// are the same.
#if defined(FREEZE_SPACER_AVX512)
constexpr int W = 64;
using Bytes = __m512i;
Bytes Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
void Store(uint8_t* p, Bytes v) { _mm512_storeu_si512(p, v); }
Bytes Max(Bytes a, Bytes b) { return _mm512_max_epu8(a, b); }
Bytes Min(Bytes a, Bytes b) { return _mm512_min_epu8(a, b); }
Bytes SubtractFloor(Bytes a, Bytes b) { return _mm512_subs_epu8(a, b); }  // a - b, 0 where b > a
Bytes Fill(uint8_t value) { return _mm512_set1_epi8(static_cast<char>(value)); }
// Comparisons give bit masks here, and the steps use them as such
// (EqualLanes and the masked forms) where the narrower widths use byte masks.
Bytes And(Bytes a, Bytes b) { return _mm512_and_si512(a, b); }
Bytes Or(Bytes a, Bytes b) { return _mm512_or_si512(a, b); }
// v with mask's bytes 0; the compiler makes one instruction of the two (the
// and-not intrinsic draws a false uninitialised warning from gcc 12).
Bytes ClearWhere(Bytes mask, Bytes v) { return _mm512_and_si512(v, _mm512_xor_si512(mask, _mm512_set1_epi8(-1))); }
// Byte i moves to i + N, across the four 16-byte lanes: each lane joined with
// the lane below it (lane 0 with zeros), as in the AVX2 width.
template <int N>
Bytes ShiftUp(Bytes v) {
  return _mm512_alignr_epi8(v, _mm512_maskz_shuffle_i64x2(0xfc, v, v, _MM_SHUFFLE(2, 1, 0, 0)), 16 - N);
}
// The top N bytes moved to the bottom, the rest 0: the top lane brought down
// alone, then shifted within it.
template <int N>
Bytes TopToBottom(Bytes v) {
  return _mm512_bsrli_epi128(_mm512_maskz_shuffle_i64x2(0x03, v, v, _MM_SHUFFLE(3, 3, 3, 3)), 16 - N);
}
// The vector turned round by N bytes: byte i moves to i + N, the top N to
// the bottom (each lane joined with the lane below it, lane 0 with the top).
template <int N>
Bytes Turn(Bytes v) {
  return _mm512_alignr_epi8(v, _mm512_maskz_alignr_epi64(0xff, v, v, 6), 16 - N);
}
// Bytes N.. of a followed by the first bytes of b, for 0 < N < 32: the two
// joined a 16-byte lane at a time, each lane with the one above it (the
// lanes moved down by whole 8-byte words, through the masked form: the plain
// one draws the same false warning from gcc 12).
template <int Lanes>
Bytes LanesDown(Bytes a, Bytes b) { return _mm512_maskz_alignr_epi64(0xff, b, a, 2 * Lanes); }
template <int N>
Bytes Next(Bytes a, Bytes b) {
  static_assert(N > 0 && N < 32, "a shift within two lanes");
  if (N < 16) return _mm512_alignr_epi8(LanesDown<1>(a, b), a, N % 16);
  return _mm512_alignr_epi8(LanesDown<2>(a, b), LanesDown<1>(a, b), N % 16);
}
// Bit i set where byte i is 0 or 255: those two are the bytes that 1 added
// wraps to 0 or 1.
LaneBits BlackOrWhiteLanes(Bytes v) {
  const Bytes one = _mm512_set1_epi8(1);
  return _mm512_cmple_epu8_mask(_mm512_add_epi8(v, one), one);
}
// Every byte the lowest of v's: the lanes folded onto each other, then each
// lane's bytes onto its first, which is spread over its lane (the masked
// lane shuffle, as above, for gcc 12's false warning).
Bytes LowestEverywhere(Bytes v) {
  v = Min(v, _mm512_maskz_shuffle_i64x2(0xff, v, v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = Min(v, _mm512_maskz_shuffle_i64x2(0xff, v, v, _MM_SHUFFLE(2, 3, 0, 1)));
  v = Min(v, _mm512_bsrli_epi128(v, 8));
  v = Min(v, _mm512_bsrli_epi128(v, 4));
  v = Min(v, _mm512_bsrli_epi128(v, 2));
  v = Min(v, _mm512_bsrli_epi128(v, 1));
  return _mm512_shuffle_epi8(v, _mm512_setzero_si512());
}
#elif defined(FREEZE_SPACER_AVX2)
constexpr int W = 32;
using Bytes = __m256i;
Bytes Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
void Store(uint8_t* p, Bytes v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
Bytes Max(Bytes a, Bytes b) { return _mm256_max_epu8(a, b); }
Bytes Min(Bytes a, Bytes b) { return _mm256_min_epu8(a, b); }
Bytes SubtractFloor(Bytes a, Bytes b) { return _mm256_subs_epu8(a, b); }  // a - b, 0 where b > a
Bytes Fill(uint8_t value) { return _mm256_set1_epi8(static_cast<char>(value)); }
Bytes Same(Bytes a, Bytes b) { return _mm256_cmpeq_epi8(a, b); }  // 0xff where the bytes are equal
Bytes Equal(Bytes a, uint8_t value) { return Same(a, Fill(value)); }
Bytes And(Bytes a, Bytes b) { return _mm256_and_si256(a, b); }
Bytes Or(Bytes a, Bytes b) { return _mm256_or_si256(a, b); }
Bytes ClearWhere(Bytes mask, Bytes v) { return _mm256_andnot_si256(mask, v); }  // v with mask's bytes 0
// Byte i moves to i + N, across the two 16-byte halves: the low half moved
// up into the high one first, then each half joined with what lies below it.
template <int N>
Bytes ShiftUp(Bytes v) { return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 16 - N); }
// The top N bytes moved to the bottom, the rest 0.
template <int N>
Bytes TopToBottom(Bytes v) { return _mm256_srli_si256(_mm256_permute2x128_si256(v, v, 0x81), 16 - N); }
// The vector turned round by N bytes: byte i moves to i + N, the top N to
// the bottom (each half joined with the other).
template <int N>
Bytes Turn(Bytes v) { return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x01), 16 - N); }
// Bytes N.. of a followed by the first bytes of b, for 0 < N < 32: the
// halves in the middle of the two joined with those around them.
template <int N>
Bytes Next(Bytes a, Bytes b) {
  static_assert(N > 0 && N < 32, "a shift within the two");
  const Bytes middle = _mm256_permute2x128_si256(a, b, 0x21);  // a's high half, b's low half
  if (N < 16) return _mm256_alignr_epi8(middle, a, N % 16);
  return _mm256_alignr_epi8(b, middle, N % 16);
}
LaneBits TopBits(Bytes v) { return uint32_t(_mm256_movemask_epi8(v)); }  // bit i: top bit of byte i
// Bit i set where byte i is 0 or 255: where it equals its top bit spread
// over the byte.
LaneBits BlackOrWhiteLanes(Bytes v) {
  return TopBits(_mm256_cmpeq_epi8(v, _mm256_cmpgt_epi8(_mm256_setzero_si256(), v)));
}
// Every byte the lowest of v's: the halves folded onto the lower, its bytes
// onto the first, which is then spread.
Bytes LowestEverywhere(Bytes v) {
  __m128i x = _mm_min_epu8(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  x = _mm_min_epu8(x, _mm_srli_si128(x, 8));
  x = _mm_min_epu8(x, _mm_srli_si128(x, 4));
  x = _mm_min_epu8(x, _mm_srli_si128(x, 2));
  x = _mm_min_epu8(x, _mm_srli_si128(x, 1));
  return _mm256_broadcastb_epi8(x);
}
#elif defined(FREEZE_SPACER_SSE2)
constexpr int W = 16;
using Bytes = __m128i;
Bytes Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(uint8_t* p, Bytes v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
Bytes Max(Bytes a, Bytes b) { return _mm_max_epu8(a, b); }
Bytes Min(Bytes a, Bytes b) { return _mm_min_epu8(a, b); }
Bytes SubtractFloor(Bytes a, Bytes b) { return _mm_subs_epu8(a, b); }  // a - b, 0 where b > a
Bytes Fill(uint8_t value) { return _mm_set1_epi8(static_cast<char>(value)); }
Bytes Same(Bytes a, Bytes b) { return _mm_cmpeq_epi8(a, b); }  // 0xff where the bytes are equal
Bytes Equal(Bytes a, uint8_t value) { return Same(a, Fill(value)); }
Bytes And(Bytes a, Bytes b) { return _mm_and_si128(a, b); }
Bytes Or(Bytes a, Bytes b) { return _mm_or_si128(a, b); }
Bytes ClearWhere(Bytes mask, Bytes v) { return _mm_andnot_si128(mask, v); }  // v with mask's bytes 0
template <int N>
Bytes ShiftUp(Bytes v) { return _mm_slli_si128(v, N); }  // byte i moves to i + N
template <int N>
Bytes TopToBottom(Bytes v) { return _mm_srli_si128(v, 16 - N); }  // the top N bytes, at the bottom
template <int N>
Bytes Turn(Bytes v) { return _mm_or_si128(_mm_slli_si128(v, N), _mm_srli_si128(v, 16 - N)); }  // byte i to i + N, round
// Bytes N.. of a followed by the first bytes of b, for 0 < N < 16.
template <int N>
Bytes Next(Bytes a, Bytes b) {
  static_assert(N > 0 && N < 16, "a shift within the two");
  return _mm_or_si128(_mm_srli_si128(a, N), _mm_slli_si128(b, 16 - N));
}
LaneBits TopBits(Bytes v) { return uint32_t(_mm_movemask_epi8(v)); }  // bit i: top bit of byte i
// Bit i set where byte i is 0 or 255: where it equals its top bit spread
// over the byte.
LaneBits BlackOrWhiteLanes(Bytes v) { return TopBits(_mm_cmpeq_epi8(v, _mm_cmpgt_epi8(_mm_setzero_si128(), v))); }
// Every byte the lowest of v's: v against itself turned round by half, a
// quarter, ... of its bytes.
Bytes LowestEverywhere(Bytes v) {
  v = Min(v, Turn<8>(v));
  v = Min(v, Turn<4>(v));
  v = Min(v, Turn<2>(v));
  return Min(v, Turn<1>(v));
}
#else
constexpr int W = 16;
struct Bytes {
  uint8_t byte[W];
};
Bytes Load(const uint8_t* p) {
  Bytes v;
  std::memcpy(v.byte, p, W);
  return v;
}
void Store(uint8_t* p, Bytes v) { std::memcpy(p, v.byte, W); }
Bytes Max(Bytes a, Bytes b) {
  for (int i = 0; i < W; ++i) a.byte[i] = b.byte[i] > a.byte[i] ? b.byte[i] : a.byte[i];
  return a;
}
Bytes Min(Bytes a, Bytes b) {
  for (int i = 0; i < W; ++i) a.byte[i] = b.byte[i] < a.byte[i] ? b.byte[i] : a.byte[i];
  return a;
}
Bytes SubtractFloor(Bytes a, Bytes b) {  // a - b, 0 where b > a
  for (int i = 0; i < W; ++i) a.byte[i] = a.byte[i] > b.byte[i] ? uint8_t(a.byte[i] - b.byte[i]) : 0;
  return a;
}
Bytes Fill(uint8_t value) {
  Bytes v;
  std::memset(v.byte, value, W);
  return v;
}
Bytes Same(Bytes a, Bytes b) {
  for (int i = 0; i < W; ++i) a.byte[i] = a.byte[i] == b.byte[i] ? 0xff : 0;
  return a;
}
Bytes Equal(Bytes a, uint8_t value) { return Same(a, Fill(value)); }
Bytes And(Bytes a, Bytes b) {
  for (int i = 0; i < W; ++i) a.byte[i] &= b.byte[i];
  return a;
}
Bytes Or(Bytes a, Bytes b) {
  for (int i = 0; i < W; ++i) a.byte[i] |= b.byte[i];
  return a;
}
Bytes ClearWhere(Bytes mask, Bytes v) {
  for (int i = 0; i < W; ++i) v.byte[i] &= uint8_t(~mask.byte[i]);
  return v;
}
template <int N>
Bytes ShiftUp(Bytes v) {
  Bytes r{};
  for (int i = N; i < W; ++i) r.byte[i] = v.byte[i - N];
  return r;
}
template <int N>
Bytes TopToBottom(Bytes v) {
  Bytes r{};
  for (int i = 0; i < N; ++i) r.byte[i] = v.byte[W - N + i];
  return r;
}
template <int N>
Bytes Turn(Bytes v) {
  Bytes r;
  for (int i = 0; i < W; ++i) r.byte[(i + N) % W] = v.byte[i];
  return r;
}
template <int N>
Bytes Next(Bytes a, Bytes b) {
  static_assert(N > 0 && N < W, "a shift within the two");
  Bytes r;
  for (int i = 0; i < W; ++i) r.byte[i] = i + N < W ? a.byte[i + N] : b.byte[i + N - W];
  return r;
}
LaneBits TopBits(Bytes v) {
  LaneBits bits = 0;
  for (int i = 0; i < W; ++i) bits |= LaneBits(v.byte[i] >> 7) << i;
  return bits;
}
LaneBits BlackOrWhiteLanes(Bytes v) {
  LaneBits bits = 0;
  for (int i = 0; i < W; ++i) bits |= LaneBits(v.byte[i] == 0 || v.byte[i] == 255) << i;
  return bits;
}
Bytes LowestEverywhere(Bytes v) {
  uint8_t lowest = v.byte[0];
  for (int i = 1; i < W; ++i) lowest = v.byte[i] < lowest ? v.byte[i] : lowest;
  return Fill(lowest);
}
#endif

// Bit i set where byte i of v equals `value`, or is at least `value`: the
// 64-byte width compares straight into bit masks, the others through the
// byte masks.
#if defined(FREEZE_SPACER_AVX512)
LaneBits EqualLanes(Bytes v, uint8_t value) { return _mm512_cmpeq_epi8_mask(v, Fill(value)); }
LaneBits AtLeastLanes(Bytes v, uint8_t value) { return _mm512_cmpge_epu8_mask(v, Fill(value)); }
#else
LaneBits EqualLanes(Bytes v, uint8_t value) { return TopBits(Equal(v, value)); }
LaneBits AtLeastLanes(Bytes v, uint8_t value) { return TopBits(Same(Max(v, Fill(value)), v)); }
#endif

// W whole pixels, 3 W bytes, in three vectors: the sweeps take runs of
// pixels W at a time. Pixel i's blue byte is byte 3i, its green 3i + 1 and
// its red 3i + 2, all inside the 3 W.
struct Pixels {
  Bytes part[3];
};

Pixels Load3(const uint8_t* p) { return {{Load(p), Load(p + W), Load(p + 2 * W)}}; }
// 0xff on the blue bytes of the W pixels.
struct BlueByteMask {
  uint8_t byte[3 * W];
};
constexpr BlueByteMask BuildBlueBytes() {
  BlueByteMask mask{};
  for (int i = 0; i < W; ++i) mask.byte[3 * i + kBlueByte] = 0xff;
  return mask;
}
constexpr BlueByteMask kBlueBytes = BuildBlueBytes();
Pixels BlueBytes() { return Load3(kBlueBytes.byte); }

// Bit i of part k set where byte W k + i of the W pixels is a blue byte.
// The three parts' bits fall on different places of the word (the pixels
// are 3 bytes and W is not a multiple of 3) and together fill it, so one
// word can say something of each of the W pixels.
struct PartBits {
  LaneBits part[3];
};
constexpr PartBits BuildBlueBits() {
  PartBits bits{};
  for (int i = 0; i < W; ++i) bits.part[3 * i / W] |= LaneBits(1) << (3 * i % W);
  return bits;
}
constexpr PartBits kBlueBits = BuildBlueBits();
constexpr LaneBits kAllLanes = W == 64 ? ~LaneBits(0) : (LaneBits(1) << W) - 1;
static_assert((kBlueBits.part[0] & kBlueBits.part[1]) == 0 && (kBlueBits.part[0] & kBlueBits.part[2]) == 0 &&
                  (kBlueBits.part[1] & kBlueBits.part[2]) == 0 &&
                  (kBlueBits.part[0] | kBlueBits.part[1] | kBlueBits.part[2]) == kAllLanes,
              "the blue bytes of W pixels fill one word's bits once each");

// The blue bytes of W pixels in one vector, each at its own place: the
// three parts' blue bytes lie on different places (those of kBlueBits) and
// together fill the vector, so each part gives its own. Bit i of any bit
// mask of this vector stands for the pixel whose blue byte is at place i.
inline __attribute__((always_inline)) Bytes GroupBlue(Bytes x0, Bytes x1, Bytes x2) {
  const Pixels blue = BlueBytes();
  return Or(And(x0, blue.part[0]), Or(And(x1, blue.part[1]), And(x2, blue.part[2])));
}

// One bit for each of the W pixels, set where its blue is 0 or 255.
inline __attribute__((always_inline)) LaneBits BlackOrWhitePixels(const uint8_t* p) {
  return BlackOrWhiteLanes(GroupBlue(Load(p), Load(p + W), Load(p + 2 * W)));
}

// W pixels whose blue is 255 lose their blue byte and the byte `Other`
// after it (1 green, 2 red). The pixels are read once (GroupRow) and what
// the sweeps ask of them taken from the registers: whether any is white,
// which are live, and the bytes with the whites cleared (StoreWhitesCleared).
#if defined(FREEZE_SPACER_AVX512)
struct GroupRow {
  Bytes x[3];
  __mmask64 white;  // a bit for each pixel of blue 255, as GroupBlue has them
  Bytes blue;
};
inline __attribute__((always_inline)) GroupRow LoadGroupRow(const uint8_t* p) {
  GroupRow g;
  for (int k = 0; k < 3; ++k) g.x[k] = Load(p + k * W);
  g.blue = GroupBlue(g.x[0], g.x[1], g.x[2]);
  g.white = _mm512_cmpeq_epi8_mask(g.blue, Fill(kWhite));
  return g;
}
inline __attribute__((always_inline)) bool AnyWhite(const GroupRow& g) { return g.white != 0; }
inline __attribute__((always_inline)) bool AllWhite(const GroupRow& g) { return g.white == kAllLanes; }
inline __attribute__((always_inline)) LaneBits LivePixels(const GroupRow& g) { return BlackOrWhiteLanes(g.blue); }
inline __attribute__((always_inline)) Bytes WhiteBytes(const GroupRow& g) { return _mm512_movm_epi8(g.white); }
inline __attribute__((always_inline)) Bytes PartOf(const GroupRow& g, int k) { return g.x[k]; }
#else
struct GroupRow {
  Pixels x;
  Bytes blue;   // GroupBlue of the pixels
  Bytes white;  // 0xff where blue is 255
};
inline __attribute__((always_inline)) GroupRow LoadGroupRow(const uint8_t* p) {
  GroupRow g;
  g.x = Load3(p);
  g.blue = GroupBlue(g.x.part[0], g.x.part[1], g.x.part[2]);
  g.white = Equal(g.blue, kWhite);
  return g;
}
inline __attribute__((always_inline)) bool AnyWhite(const GroupRow& g) { return TopBits(g.white) != 0; }
inline __attribute__((always_inline)) bool AllWhite(const GroupRow& g) { return TopBits(g.white) == kAllLanes; }
inline __attribute__((always_inline)) LaneBits LivePixels(const GroupRow& g) { return BlackOrWhiteLanes(g.blue); }
inline __attribute__((always_inline)) Bytes WhiteBytes(const GroupRow& g) { return g.white; }
inline __attribute__((always_inline)) Bytes PartOf(const GroupRow& g, int k) { return g.x.part[k]; }
#endif

// The bytes `Other` after each blue byte (1 green, 2 red) of W pixels.
template <int Other>
struct OtherByteMask {
  uint8_t byte[3 * W];
};
template <int Other>
constexpr OtherByteMask<Other> BuildOtherBytes() {
  OtherByteMask<Other> mask{};
  for (int i = 0; i < W; ++i) mask.byte[3 * i + Other] = 0xff;
  return mask;
}
template <int Other>
constexpr OtherByteMask<Other> kOtherBytes = BuildOtherBytes<Other>();
// The blue bytes and the `Other` bytes together: what a white pixel loses.
template <int Other>
constexpr OtherByteMask<Other> BuildWhiteLosesBytes() {
  OtherByteMask<Other> mask = BuildOtherBytes<Other>();
  for (int i = 0; i < W; ++i) mask.byte[3 * i + kBlueByte] = 0xff;
  return mask;
}
template <int Other>
constexpr OtherByteMask<Other> kWhiteLosesBytes = BuildWhiteLosesBytes<Other>();

// The white mask as bytes at the blue bytes' places, turned round by `Other`
// bytes: each place of an `Other` byte then holds its pixel's blue byte's,
// in its own part or, at the bottom, in the part before (part 0 has no
// `Other` byte there). One turn serves all three parts. Written out part by
// part, so that the parts stay in registers (a loop over them would keep
// them in memory). Inside a white area every pixel of a group is white and
// loses the same bytes: those are cleared without the mask.
template <int Other>
inline __attribute__((always_inline)) void StoreWhitesCleared(uint8_t* p, const GroupRow& g) {
  if (AllWhite(g)) {
    const uint8_t* const loses = kWhiteLosesBytes<Other>.byte;
    Store(p, ClearWhere(Load(loses), PartOf(g, 0)));
    Store(p + W, ClearWhere(Load(loses + W), PartOf(g, 1)));
    Store(p + 2 * W, ClearWhere(Load(loses + 2 * W), PartOf(g, 2)));
    return;
  }
  const Bytes white = WhiteBytes(g);
  const Bytes turned = Turn<Other>(white);
  const Pixels blue = BlueBytes();
  const uint8_t* const other = kOtherBytes<Other>.byte;
  Store(p, ClearWhere(Or(And(white, blue.part[0]), And(turned, Load(other))), PartOf(g, 0)));
  Store(p + W, ClearWhere(Or(And(white, blue.part[1]), And(turned, Load(other + W))), PartOf(g, 1)));
  Store(p + 2 * W, ClearWhere(Or(And(white, blue.part[2]), And(turned, Load(other + 2 * W))), PartOf(g, 2)));
}

// The left and upward sweeps over a large area outrun the processor's own
// prefetching: the copy that filled the frame leaves only its newest part in
// the nearest caches. A group asks for the cache lines it will meet about two
// rows on in the sweep's direction (half a row measured slower, four rows
// no better).
// The 16-byte width's groups are smaller than a line and its sweeps are
// bound by their own steps: there the asking only cost time.
constexpr PixelIndex kSweepAheadBytes = 2 * PixelIndex(kFrameRowBytes);
constexpr int kCacheLineBytes = 64;
inline __attribute__((always_inline)) void AskAhead(const uint8_t* group, PixelIndex bytes) {
  if constexpr (3 * W >= kCacheLineBytes)
    for (int k = 0; k < 3 * W; k += kCacheLineBytes) __builtin_prefetch(group + bytes + k);
}

// Says whether any of the W pixels had blue 255.
template <int Other>
bool ClearWhites(uint8_t* p) {
  const GroupRow g = LoadGroupRow(p);
  if (!AnyWhite(g)) return false;
  StoreWhitesCleared<Other>(p, g);
  return true;
}

// A block's maximum and minimum are taken in three vector steps instead of
// pixel by pixel: first down the block row's 9 pixel rows for every byte
// column, then across runs of three pixels (byte b covers bytes b, b + 3 and
// b + 6), then across three runs (byte b covers b, b + 9 and b + 18), so that
// byte 27 j holds block j's blue extremes. The byte columns run a little past
// the marking region so that their count is a whole number of vectors; the
// extra bytes lie in the frame and are ignored, as are all bytes of the
// later steps but the blocks' own. Where the blue bytes are gathered, the
// same three steps go over pixels instead of bytes (runs of three pixels,
// then three runs), and the last picks each block's three runs (PickRun),
// so that byte j holds block j's extremes.
//
// Each step down asks for the same bytes of the next block row marked (the
// one below) as it reads a row: the steps across that follow read nothing
// from the frame, and the memory would stand idle meanwhile.
//
// The two steps across take their shifted bytes from whole vectors held
// after the step before (Shifted below), never by reading the stored
// extremes at a few bytes' offset: such a read spans two vectors just
// stored and has to wait until both have reached the cache, which cost more
// than the steps themselves.
constexpr int kBlockBytes = kSpacerBlockSize * kFrameBytesPerPixel;  // 27
constexpr int kRegionRowBytes = kSpacerMarkWidth * kFrameBytesPerPixel;  // 918
constexpr int kColumnVectors = (kRegionRowBytes + W - 1) / W;
constexpr int kColumnBytes = kColumnVectors * W;
constexpr int kLastBlockByte = kBlockBytes * (kSpacerBlocksAcross - 1);  // 891
// Block j's extremes end up at byte kNineStride j of the nines: its first
// blue byte's place, or byte j where the blue bytes are gathered (there the
// last step picks each block's three runs out of the triples, so that the
// blocks' extremes are one vector's bytes).
#if defined(FREEZE_SPACER_VBMI)
constexpr int kNineStride = 1;
#else
constexpr int kNineStride = kBlockBytes;
#endif
// Whole vectors reaching the last block's start in the nines (891 where the
// bytes are not gathered); the triples reach one vector further (its third
// run starts at 891 + 18), two where a vector is no longer than 18 bytes.
constexpr int kNineVectors = (kNineStride * (kSpacerBlocksAcross - 1) + W) / W;
constexpr int kTripleVectors = (kLastBlockByte + W) / W + (W <= 18 ? 2 : 1);
static_assert(kSpacerMarkLeft * kFrameBytesPerPixel + kColumnBytes <= kFrameRowBytes,
              "column extremes stay inside each row of the frame");
static_assert(kSpacerBlockSize == 9 && kLastBlockByte + 18 + 6 < kRegionRowBytes &&
                  kLastBlockByte + 18 < kTripleVectors * W && kTripleVectors <= kColumnVectors,
              "a block is three runs of three pixels, all inside the region's columns and the triples");

struct BlockRowExtremes {
#if !defined(FREEZE_SPACER_VBMI)
  // One vector more than the columns: the last triple's shifted bytes come
  // from it, and only land on bytes past the last block.
  Bytes high[kColumnVectors + 1];
  Bytes low[kColumnVectors + 1];
#endif
  uint8_t high9[kNineVectors * W];
  uint8_t low9[kNineVectors * W];
};

// Bytes N, N + 1, ... of the vectors from `v` on, as one vector.
template <int N>
Bytes Shifted(const Bytes* v) {
  if constexpr (N >= W)
    return Shifted<N - W>(v + 1);
  else if constexpr (N == 0)
    return v[0];
  else
    return Next<N>(v[0], v[1]);
}

// Whether any block of the block row can have contrast or hold blue 255,
// from the extremes down its rows, `vectors` of each: no block's maximum lies
// above the highest of them and no block's minimum below the lowest, so where
// those two span less than kMinimumContrast and none is 255, no block is
// marked or holds white, and the steps across are not needed. The bytes
// besides the blocks' blue ones (columns past the region, and green and red
// where the blue bytes are not gathered) can only widen the span or bring a
// 255: they may make the answer yes, never a wrong no. On a typical frame
// about half the block rows are background alone.
bool AnyBlockCounts(const Bytes* high, const Bytes* low, int vectors) {
  Bytes highest = high[0], lowest = low[0];
  for (int v = 1; v < vectors; ++v) {
    highest = Max(highest, high[v]);
    lowest = Min(lowest, low[v]);
  }
  // A 255 answers at once: on a frame white all over, every block row has one.
  if (EqualLanes(highest, kWhite) != 0) return true;
  return AtLeastLanes(SubtractFloor(highest, LowestEverywhere(lowest)), kMinimumContrast) != 0;
}

#if !defined(FREEZE_SPACER_VBMI)
// The extremes down the block row's 9 rows of N columns of vectors from
// vector v on, each row read in one run of N W bytes, the 2 N extremes
// held in registers.
template <int N>
inline __attribute__((always_inline)) void TakeColumns(const uint8_t* firstRow, int v, BlockRowExtremes& e) {
  const uint8_t* p = firstRow + v * W;
  Bytes high[N], low[N];
#pragma GCC unroll 16
  for (int i = 0; i < N; ++i) high[i] = low[i] = Load(p + i * W);
  for (int row = 1; row < kSpacerBlockSize; ++row) {
    p += kFrameRowBytes;
#pragma GCC unroll 16
    for (int i = 0; i < N; ++i) {
      const Bytes value = Load(p + i * W);
      __builtin_prefetch(p + i * W - kSpacerBlockSize * kFrameRowBytes);
      high[i] = Max(high[i], value);
      low[i] = Min(low[i], value);
    }
  }
#pragma GCC unroll 16
  for (int i = 0; i < N; ++i) {
    e.high[v + i] = high[i];
    e.low[v + i] = low[i];
  }
}

// Says whether any block can count (AnyBlockCounts); where none can, the
// steps across are left out and the nines not set.
bool TakeExtremes(const uint8_t* firstRow, BlockRowExtremes& e) {
  // Five 64-byte vectors at a time, the region's row in three strips (eight
  // or all fifteen at once measured slower), else four.
  constexpr int kStrip = W == 64 ? 5 : 4;
  int v = 0;
  for (; v + kStrip <= kColumnVectors; v += kStrip) TakeColumns<kStrip>(firstRow, v, e);
  if constexpr (kColumnVectors % kStrip != 0) TakeColumns<kColumnVectors % kStrip>(firstRow, v, e);
  if (!AnyBlockCounts(e.high, e.low, kColumnVectors)) return false;
  e.high[kColumnVectors] = e.low[kColumnVectors] = Fill(0);

  Bytes high3[kTripleVectors], low3[kTripleVectors];
  for (v = 0; v < kTripleVectors; ++v) {
    high3[v] = Max(Max(e.high[v], Shifted<3>(e.high + v)), Shifted<6>(e.high + v));
    low3[v] = Min(Min(e.low[v], Shifted<3>(e.low + v)), Shifted<6>(e.low + v));
  }
  for (v = 0; v < kNineVectors; ++v) {
    Store(e.high9 + v * W, Max(Max(high3[v], Shifted<9>(high3 + v)), Shifted<18>(high3 + v)));
    Store(e.low9 + v * W, Min(Min(low3[v], Shifted<9>(low3 + v)), Shifted<18>(low3 + v)));
  }
  return true;
}
#else
// The blue bytes of 64 pixels (bytes 3 i of three vectors) in one vector:
// those of the first two vectors picked from both at once, the rest from
// the third; byte 3 i lies at 3 i modulo 128 of the two, and its low six
// bits are its place in the third.
struct GatherIndex {
  uint8_t byte[W];
};
constexpr GatherIndex BuildGatherIndex() {
  GatherIndex index{};
  for (int i = 0; i < W; ++i) index.byte[i] = uint8_t(3 * i % 128);
  return index;
}
constexpr GatherIndex kGatherIndex = BuildGatherIndex();
constexpr int kFirstFromThird = (2 * W + 2) / 3;  // 43: the first pixel whose blue is in the third
constexpr LaneBits kFromThird = ~LaneBits(0) << kFirstFromThird;
Bytes GatherBlue(Bytes v0, Bytes v1, Bytes v2) {
  const Bytes index = Load(kGatherIndex.byte);
  return _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(v0, index, v1), kFromThird, index, v2);
}

// The region's pixels in whole vectors of blue bytes, one vector more for
// the shifted bytes of the last (they only land on pixels past the last
// block's, as do the pixels past the region in the last whole vector).
constexpr int kPixelVectors = kColumnVectors / 3;
static_assert(kColumnVectors % 3 == 0 && kPixelVectors * W >= kSpacerMarkWidth &&
                  kSpacerBlockSize * (kSpacerBlocksAcross - 1) + 8 < kPixelVectors * W && kNineVectors <= kPixelVectors,
              "the columns hold whole vectors of pixels, reaching past the last block");

// Block j's triple for its run R (pixel 9 j + 3 R) at byte j, picked out of
// the five vectors of triples: pixels below 128 and those from 128 to 255
// each from a pair of vectors at once, the rest from the fifth alone, all by
// the pixel's number modulo 128 (its low six bits are its place in the
// fifth). The bytes past the last block take pixel 3 R, and are ignored.
struct RunIndex {
  uint8_t byte[W];
  LaneBits fromSecondPair, fromFifth;  // the blocks whose pixel lies there
};
constexpr RunIndex BuildRunIndex(int run) {
  RunIndex index{};
  for (int j = 0; j < W; ++j) {
    const int pixel = j < kSpacerBlocksAcross ? kSpacerBlockSize * j + 3 * run : 3 * run;
    index.byte[j] = uint8_t(pixel % (2 * W));
    if (pixel >= 4 * W) index.fromFifth |= LaneBits(1) << j;
    else if (pixel >= 2 * W) index.fromSecondPair |= LaneBits(1) << j;
  }
  return index;
}
template <int R>
constexpr RunIndex kRunIndex = BuildRunIndex(R);
static_assert(kPixelVectors == 5 && kSpacerBlockSize * (kSpacerBlocksAcross - 1) + 6 < 5 * W,
              "every block's runs lie in the five vectors of triples");
template <int R>
Bytes PickRun(const Bytes* triples) {
  const Bytes index = Load(kRunIndex<R>.byte);
  const Bytes below256 = _mm512_mask_blend_epi8(kRunIndex<R>.fromSecondPair,
                                                _mm512_permutex2var_epi8(triples[0], index, triples[1]),
                                                _mm512_permutex2var_epi8(triples[2], index, triples[3]));
  return _mm512_mask_permutexvar_epi8(below256, kRunIndex<R>.fromFifth, index, triples[4]);
}

// Each row's blue bytes are gathered as it is read, so the steps down and
// across go over a third of the vectors the rows are read in. Says whether
// any block can count, as above.
bool TakeExtremes(const uint8_t* firstRow, BlockRowExtremes& e) {
  Bytes high[kPixelVectors + 1], low[kPixelVectors + 1];
  const uint8_t* p = firstRow;
#pragma GCC unroll 8
  for (int v = 0; v < kPixelVectors; ++v) {
    const uint8_t* const q = p + 3 * v * W;
    high[v] = low[v] = GatherBlue(Load(q), Load(q + W), Load(q + 2 * W));
  }
  for (int row = 1; row < kSpacerBlockSize; ++row) {
    p += kFrameRowBytes;
#pragma GCC unroll 8
    for (int v = 0; v < kPixelVectors; ++v) {
      const uint8_t* const q = p + 3 * v * W;
      const Bytes blue = GatherBlue(Load(q), Load(q + W), Load(q + 2 * W));
      for (int k = 0; k < 3; ++k) __builtin_prefetch(q + k * W - kSpacerBlockSize * kFrameRowBytes);
      high[v] = Max(high[v], blue);
      low[v] = Min(low[v], blue);
    }
  }
  if (!AnyBlockCounts(high, low, kPixelVectors)) return false;
  high[kPixelVectors] = low[kPixelVectors] = Fill(0);
  Bytes high3[kPixelVectors], low3[kPixelVectors];
  for (int v = 0; v < kPixelVectors; ++v) {
    high3[v] = Max(Max(high[v], Shifted<1>(high + v)), Shifted<2>(high + v));
    low3[v] = Min(Min(low[v], Shifted<1>(low + v)), Shifted<2>(low + v));
  }
  static_assert(kNineVectors == 1, "the blocks' nines are one vector");
  Store(e.high9, Max(Max(PickRun<0>(high3), PickRun<1>(high3)), PickRun<2>(high3)));
  Store(e.low9, Min(Min(PickRun<0>(low3), PickRun<1>(low3)), PickRun<2>(low3)));
  return true;
}
#endif

// Bit i of word v set where byte W v + i of the nines is a block's (27 j),
// and the first block whose byte lies in vector v or after it.
struct BlockStarts {
  LaneBits bits[kNineVectors];
  int firstBlock[kNineVectors + 1];
};
constexpr BlockStarts BuildBlockStarts() {
  BlockStarts starts{};
  for (int j = 0; j < kSpacerBlocksAcross; ++j) starts.bits[kNineStride * j / W] |= LaneBits(1) << (kNineStride * j % W);
  for (int v = 0; v <= kNineVectors; ++v) starts.firstBlock[v] = (v * W + kNineStride - 1) / kNineStride;
  return starts;
}
constexpr BlockStarts kBlockStarts = BuildBlockStarts();

// The bits of vector v's block starts (bit kNineStride j - W v), one bit a
// block: bit j. The 64-byte widths are built for BMI2 too, which packs them
// in one instruction; elsewhere that instruction may be slow or missing.
WhiteBlockRow BlockBits(LaneBits atStarts, int v) {
#if defined(FREEZE_SPACER_AVX512)
  return WhiteBlockRow(_pext_u64(atStarts, kBlockStarts.bits[v])) << kBlockStarts.firstBlock[v];
#else
  WhiteBlockRow blocks = 0;
  for (int j = kBlockStarts.firstBlock[v]; j < kBlockStarts.firstBlock[v + 1]; ++j)
    blocks |= WhiteBlockRow((atStarts >> (kNineStride * j - v * W)) & 1) << j;
  return blocks;
#endif
}

// Marking a block paints white every pixel whose blue is at most the
// threshold, a row of the block at a time: its 9 pixels are the first 27 of
// 32 bytes (two 16-byte vectors, one of 32, or the lower half of a 64-byte
// one). A row with a pixel to mark is written back whole, the other bytes as
// they were read; a row without is not written at all: most rows of a
// marked block on a typical frame have none, and the writes cost more than
// the look.
constexpr int kBlockRowSpan = 32;
constexpr int kBlockRowParts = W < kBlockRowSpan ? kBlockRowSpan / W : 1;
static_assert(kBlockRowSpan % W == 0 || W == 64, "a block row is whole vectors or the lower half of one");
static_assert(kBlockRowParts <= 2 && kBlockBytes <= kBlockRowSpan, "a block row fits in 32 bytes");
static_assert((kSpacerMarkLeft + (kSpacerBlocksAcross - 1) * kSpacerBlockSize) * kFrameBytesPerPixel +
                      kBlockRowSpan <=
                  kFrameRowBytes,
              "the last block's span stays in its row");
struct BlockRowBlue {
  uint8_t byte[kBlockRowSpan];
};
constexpr BlockRowBlue BuildBlockRowBlue() {
  BlockRowBlue mask{};
  for (int i = 0; i < kSpacerBlockSize; ++i) mask.byte[3 * i + kBlueByte] = 0xff;
  return mask;
}
constexpr BlockRowBlue kBlockRowBlue = BuildBlockRowBlue();
// The same as bits: the blue bytes of the first 9 pixels.
constexpr LaneBits kBlockRowBlue27 = kBlueBits.part[0] & ((LaneBits(1) << kBlockBytes) - 1);

#if defined(FREEZE_SPACER_AVX512)
// The marked blue bytes' bits, spread over their pixels' three bytes, say
// which bytes become 255 (a masked store of those bytes alone measured
// slower than writing the 32 back whole, and writing 64 slower than 32).
// Says whether any pixel was marked.
bool MarkBlockRowPixels(uint8_t* row, Bytes limit) {
  const Bytes x = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)));
  const LaneBits marked = _mm512_mask_cmple_epu8_mask(kBlockRowBlue27, x, limit);
  if (marked == 0) return false;
  const Bytes markedRow = _mm512_mask_blend_epi8(marked | marked << 1 | marked << 2, x, Fill(kWhite));
  std::memcpy(row, &markedRow, kBlockRowSpan);  // the lower half (the cast's counterpart draws gcc 12's false warning)
  return true;
}
#else
bool MarkBlockRowPixels(uint8_t* row, Bytes limit) {
    // Each marked blue byte spread over its pixel's three bytes; with two
    // vectors, the first one's top bytes spread into the second.
    const Bytes x0 = Load(row);
    const Bytes marked0 = And(Same(Min(x0, limit), x0), Load(kBlockRowBlue.byte));
    if constexpr (kBlockRowParts == 1) {
      if (TopBits(marked0) == 0) return false;
      Store(row, Or(x0, Or(marked0, Or(ShiftUp<1>(marked0), ShiftUp<2>(marked0)))));
    } else {
      const Bytes x1 = Load(row + W);
      const Bytes marked1 = And(Same(Min(x1, limit), x1), Load(kBlockRowBlue.byte + W));
      if (TopBits(Or(marked0, marked1)) == 0) return false;
      Store(row, Or(x0, Or(marked0, Or(ShiftUp<1>(marked0), ShiftUp<2>(marked0)))));
      const Bytes spilled = Or(TopToBottom<1>(marked0), TopToBottom<2>(marked0));
      Store(row + W, Or(x1, Or(Or(marked1, spilled), Or(ShiftUp<1>(marked1), ShiftUp<2>(marked1)))));
    }
    return true;
}
#endif

// Marks block j of the block row whose first row is `bottom`, and notes it
// in whiteRows (that block row's nine words) on each row it turned white.
void MarkBlock(uint8_t* frame, int bottom, int j, uint8_t threshold, WhiteBlockRow* whiteRows) {
  const Bytes limit = Fill(threshold);
  const PixelIndex left = kSpacerMarkLeft + kSpacerBlockSize * j;
  for (int r = 0; r < kSpacerBlockSize; ++r) {
    const bool marked = MarkBlockRowPixels(PixelAt(frame, PixelIndex(bottom + r) * kRowPixels + left), limit);
    whiteRows[r] |= WhiteBlockRow(marked) << j;
  }
}

// Marks block row k and sets whiteRows, its nine words, to the blocks that
// hold white on each of its rows: those it marked on that row, and on every
// row those that held a pixel of blue 255.
void MarkBlockRow(uint8_t* frame, int k, WhiteBlockRow* whiteRows) {
  const int bottom = kSpacerMarkBottom + kSpacerBlockSize * k;
  BlockRowExtremes e;
  if (!TakeExtremes(PixelAt(frame, PixelIndex(bottom) * kRowPixels + kSpacerMarkLeft), e)) {
    for (int r = 0; r < kSpacerBlockSize; ++r) whiteRows[r] = 0;  // nothing marked, nothing white
    return;
  }

  // A block holds white after marking when it held blue 255 or is marked.
  // The first is read off the vectors for all blocks at once (a frame white
  // all over has it in every block); only blocks with contrast are looked
  // at one by one, for their threshold.
  WhiteBlockRow white = 0, marked = 0;
  uint8_t thresholds[kSpacerBlocksAcross];
  for (int v = 0; v < kNineVectors; ++v) {
    const Bytes high = Load(e.high9 + v * W), low = Load(e.low9 + v * W);
    const Bytes span = SubtractFloor(high, low);
    const LaneBits heldWhite = EqualLanes(high, kWhite) & kBlockStarts.bits[v];
    white |= BlockBits(heldWhite, v);
    const LaneBits contrasted = AtLeastLanes(span, kMinimumContrast) & kBlockStarts.bits[v];
    for (LaneBits bits = contrasted; bits != 0; bits &= bits - 1) {
      const int byte = v * W + __builtin_ctzll(bits);
      const int j = byte / kNineStride;
      const uint8_t maximum = e.high9[byte], minimum = e.low9[byte];
      const uint8_t threshold = kThresholds.forMaximum[maximum];
      // The darkest pixel is marked exactly when any pixel is.
      if (minimum > threshold) continue;
      marked |= WhiteBlockRow(1) << j;
      thresholds[j] = threshold;
    }
  }
  // Every other block first, then the ones between: a block's rows are
  // written back wider than the block, over the first bytes of the next,
  // and reading those while the write is still on its way waits for it.
  // Blocks do not share pixels, so the order does not change the frame.
  constexpr WhiteBlockRow kEvenBlocks = 0x5555555555555555;
  const WhiteBlockRow halves[2] = {marked & kEvenBlocks, marked & ~kEvenBlocks};
  for (int r = 0; r < kSpacerBlockSize; ++r) whiteRows[r] = white;
  for (const WhiteBlockRow half : halves) {
    for (WhiteBlockRow blocks = half; blocks != 0; blocks &= blocks - 1) {
      const int j = __builtin_ctzll(blocks);
      MarkBlock(frame, bottom, j, thresholds[j], whiteRows);
    }
  }
}

// The sweeps walk the pixel index and may cross rows, so on frames with long
// black or white runs they can run to either end of the pixel data; in the
// capture control's buffer a header lies before the first pixel and the
// block ends after the last, so neither may be touched. Each sweep takes a
// whole column (or run) at a time and stops before one that would not lie
// wholly inside the data, as if it were a dead column or a run without
// white: nothing of it is read or written. What follows from that one rule:
//  - left sweep: after column pointer 0 it ends with L = -1, so the upward
//    runs begin at the first pixel of their row (L + 1 = 0);
//  - upward sweep: when the run for m would pass the last pixel it ends with
//    M = m, that run being the first not found to hold white;
//  - right sweep: it ends before the first column whose top pixel
//    (c + 640 * M) would pass the last pixel; after an upward sweep that
//    reached the end of the data, that is already its first column.
// Clipping a column or run to the data instead would judge it by only some
// of its pixels, a different rule for the last few; stopping keeps every
// column and run judged whole, and each ends exactly where the data does.
bool InsideData(PixelIndex lowest, PixelIndex highest) {
  return lowest >= 0 && highest < kFramePixelCount;
}

// The 5 x 5 square above and around the start pixel: whites lose only blue.
// A row of it is the first 15 bytes of a vector; the other bytes are written
// back as they were read.
struct SquareRowBlue {
  uint8_t byte[W];
};
constexpr SquareRowBlue BuildSquareRowBlue() {
  SquareRowBlue mask{};
  for (int i = 0; i < 5; ++i) mask.byte[3 * i + kBlueByte] = 0xff;
  return mask;
}
constexpr SquareRowBlue kSquareRowBlue = BuildSquareRowBlue();
static_assert(W >= 15 && kSpacerScanRight - 2 + (W + 2) / 3 < kFrameWidth, "a square's row and its vector stay in the row");
void ClearSquare(uint8_t* frame, PixelIndex start) {
  for (int row = 0; row < 5; ++row) {
    uint8_t* const p = PixelAt(frame, start - 2 + PixelIndex(row) * kRowPixels);
    const Bytes x = Load(p);
#if defined(FREEZE_SPACER_AVX512)
    const LaneBits white = _mm512_mask_cmpeq_epi8_mask(kBlueBits.part[0] & 0x7fff, x, Fill(kWhite));
    Store(p, _mm512_mask_blend_epi8(white, x, Fill(0)));
#else
    Store(p, ClearWhere(And(Equal(x, kWhite), Load(kSquareRowBlue.byte)), x));
#endif
  }
}

// One column of the left sweep, pixels column, column + 640, ..., column +
// 2560: whites lose blue and green; says whether it was live (held black or
// white).
bool SweepLeftColumn(uint8_t* frame, PixelIndex column) {
  bool live = false;
  for (int row = 0; row < 5; ++row) {
    uint8_t* pixel = PixelAt(frame, column + PixelIndex(row) * kRowPixels);
    if (pixel[kBlueByte] == kWhite) {
      pixel[kBlueByte] = 0;
      pixel[kGreenByte] = 0;
      live = true;
    } else if (pixel[kBlueByte] == kBlack) {
      live = true;
    }
  }
  return live;
}

// Most spots end their left sweep in the first column or two: these are
// looked at one by one before the sweep tries W at a time, which would read
// W columns' bytes to find that out.
constexpr int kColumnsBeforeGroups = 4;

// Walks left over 5-pixel columns (the square's rows) while a column holds
// black or white; whites lose blue and green. Returns L, the first column
// pointer that ended the sweep.
PixelIndex SweepLeftOnFrom(uint8_t* frame, PixelIndex column);
PixelIndex SweepLeft(uint8_t* frame, PixelIndex start) {
  PixelIndex column = start - 2;
  for (int n = 0; n < kColumnsBeforeGroups; ++n, --column)
    if (!InsideData(column, column + 4 * kRowPixels) || !SweepLeftColumn(frame, column)) return column;
  return SweepLeftOnFrom(frame, column);
}

// The rest of a left sweep that went past its first columns, from `column`
// on: kept out of line, so that the short sweeps of most spots stay small.
__attribute__((noinline)) PixelIndex SweepLeftOnFrom(uint8_t* frame, PixelIndex column) {
  // W columns at a time while all W lie inside the data and are live;
  // the columns do not share pixels, so the order within them does not
  // matter. The first group that is not wholly live is left to the column
  // by column sweep below, which stops where the rule says.
  //
  // A row's 640 pixels are G = 640 / W groups, so row r of the k-th group is
  // row r - 1 of the group G before it and row 0 of the group G r before it.
  // Two things follow. The sweep turns white into black, both live, so a
  // pixel stays live or dead throughout: a row's liveness is that of the
  // earlier group's row 0, kept from when it was looked at. And from the
  // G-th group on, rows 1..4 were the earlier group's rows 0..3 and hold no
  // white any more; only row 0 is new. A group's liveness is one word, a bit
  // for each of its columns (BlackOrWhitePixels).
  constexpr int kGroupsARow = kRowPixels / W;
  static_assert(kRowPixels % W == 0, "a row is a whole number of groups");
  constexpr PixelIndex kRowStep = PixelIndex(kRowPixels) * kFrameBytesPerPixel;
  LaneBits rowZeroLive[256];  // by group number modulo 256; 4 rows of groups back
  static_assert(4 * kGroupsARow < 256, "the oldest row 0 needed is still kept");
  int group = 0;
  for (; group < 4 * kGroupsARow && InsideData(column - (W - 1), column + 4 * kRowPixels); column -= W, ++group) {
    uint8_t* const lowest = PixelAt(frame, column - (W - 1));
    const LaneBits rowZero = BlackOrWhitePixels(lowest);
    LaneBits live = rowZero;
    for (int row = 1; row < 5; ++row) {
      const int earlier = group - row * kGroupsARow;
      live |= earlier >= 0 ? rowZeroLive[earlier & 255] : BlackOrWhitePixels(lowest + row * kRowStep);
    }
    if (live != kAllLanes) break;
    rowZeroLive[group & 255] = rowZero;
    const int newRows = group >= kGroupsARow ? 1 : 5;
    for (int row = 0; row < newRows; ++row) {
      ClearWhites<kGreenByte>(lowest + row * kRowStep);
    }
  }
  // From the fourth row of groups on, rows 1..4 are all kept: row 0 is read
  // once for both its liveness and its whites.
  if (group == 4 * kGroupsARow) {
    for (; InsideData(column - (W - 1), column + 4 * kRowPixels); column -= W, ++group) {
      uint8_t* const lowest = PixelAt(frame, column - (W - 1));
      AskAhead(lowest, -kSweepAheadBytes);
      const GroupRow rowZero = LoadGroupRow(lowest);
      const LaneBits rowZeroLiveNow = LivePixels(rowZero);
      // Across black or white, row 0 alone is live all over; the kept
      // rows are asked only where it is not.
      if (rowZeroLiveNow != kAllLanes &&
          (rowZeroLiveNow | rowZeroLive[(group - kGroupsARow) & 255] | rowZeroLive[(group - 2 * kGroupsARow) & 255] |
           rowZeroLive[(group - 3 * kGroupsARow) & 255] | rowZeroLive[(group - 4 * kGroupsARow) & 255]) != kAllLanes)
        break;
      rowZeroLive[group & 255] = rowZeroLiveNow;
      if (AnyWhite(rowZero)) StoreWhitesCleared<kGreenByte>(lowest, rowZero);
    }
  }
  while (InsideData(column, column + 4 * kRowPixels) && SweepLeftColumn(frame, column)) --column;
  return column;
}

// Walks up over the index runs L + 1 .. start + 2, shifted by 640 * m, from
// m = 5 on, while a run holds white; whites lose blue and red. Returns M, the
// m of the first run without white.
// A run longer than a row (the left sweep crossed rows) overlaps the one
// before it, and that overlap was just cleared of white; only its newest part
// needs looking at. This keeps a sweep up a tall white area at one row per
// step instead of the whole run.
// The first run meets the square and the left sweep's columns as well: they
// cleared rows 0..4 of columns L + 1 .. start + 2 of white, and when those
// are a row or more, the five rows are one stretch of the index, L + 1 ..
// start + 2 + 2560, which holds all of run 5 but its last row's length.
int SweepUp(uint8_t* frame, PixelIndex start, PixelIndex leftEnd) {
  int m = 5;
  // Highest index of the stretch from the current run's first on known to
  // hold no white.
  PixelIndex looked = start + 2 - leftEnd >= kRowPixels ? start + 2 + PixelIndex(4) * kRowPixels : -1;
  for (;; ++m) {
    const PixelIndex first = leftEnd + 1 + PixelIndex(m) * kRowPixels;
    const PixelIndex last = start + 2 + PixelIndex(m) * kRowPixels;
    if (!InsideData(first, last)) break;
    const PixelIndex fresh = first > looked ? first : looked + 1;
    looked = last;
    bool anyWhite = false;
    uint8_t* pixel = PixelAt(frame, fresh);
    PixelIndex p = fresh;
    for (; p + (W - 1) <= last; p += W, pixel += W * kFrameBytesPerPixel) {
      AskAhead(pixel, kSweepAheadBytes);
      if (ClearWhites<kRedByte>(pixel)) anyWhite = true;
    }
    for (; p <= last; ++p, pixel += kFrameBytesPerPixel) {
      if (pixel[kBlueByte] == kWhite) {
        pixel[kBlueByte] = 0;
        pixel[kRedByte] = 0;
        anyWhite = true;
      }
    }
    if (!anyWhite) break;
  }
  return m;
}

// Walks right from one column past the square over columns of rows
// y .. y + M while a column holds white; whites lose blue and green.
void SweepRight(uint8_t* frame, PixelIndex start, int top) {
  for (PixelIndex column = start + 3;
       InsideData(column, column + PixelIndex(top) * kRowPixels); ++column) {
    bool anyWhite = false;
    for (int row = top; row >= 0; --row) {
      uint8_t* pixel = PixelAt(frame, column + PixelIndex(row) * kRowPixels);
      if (pixel[kBlueByte] == kWhite) {
        pixel[kBlueByte] = 0;
        pixel[kGreenByte] = 0;
        anyWhite = true;
      }
    }
    if (!anyWhite) break;
  }
}

// Pixel indexes first..last, known to hold no white; empty when last < first.
struct Stretch {
  PixelIndex first = 0;
  PixelIndex last = -1;
  bool Holds(PixelIndex from, PixelIndex to) const { return from >= first && to <= last; }
  PixelIndex Length() const { return last - first + 1; }
};

// Wipes the spot found at `start`, and returns a stretch of the index it
// left without white: the upward runs for m = 5 .. M - 1 each held white
// and were cleared of it (M's run was the first without, or outside the
// data), and runs a row long or longer, one row apart, join into one
// stretch. Other spots' sweeps only ever clear white, so the stretch stays
// without it.
Stretch WipeSpot(uint8_t* frame, PixelIndex start) {
  ClearSquare(frame, start);
  const PixelIndex leftEnd = SweepLeft(frame, start);
  const int top = SweepUp(frame, start, leftEnd);
  SweepRight(frame, start, top);
  Stretch cleared;
  if (top > 5 && start + 2 - leftEnd >= kRowPixels) {
    cleared.first = leftEnd + 1 + PixelIndex(5) * kRowPixels;
    cleared.last = start + 2 + PixelIndex(top - 1) * kRowPixels;
  }
  return cleared;
}

// The square around any scanned pixel lies inside the data; only the sweeps
// need the end-of-data checks.
static_assert(kSpacerScanLeft - 2 >= 0 && kSpacerScanRight + 2 < kFrameWidth &&
                  kSpacerScanTop + 4 < kFrameHeight,
              "square around a scanned pixel stays inside the frame");
static_assert(kSpacerScanLeft >= kSpacerMarkLeft && kSpacerScanRight < kSpacerMarkLeft + kSpacerMarkWidth &&
                  kSpacerScanBottom >= kSpacerMarkBottom && kSpacerScanTop < kSpacerMarkBottom + kSpacerMarkHeight,
              "scan region lies inside the marking region");


// Whether any pixel of the scan's columns on row y still has blue 255 (a few
// pixels to the right are looked at too; they only make the answer yes).
// Once a sweep has run over a row, this says so for the whole row at once,
// where the blocks would each be looked at.
constexpr int kScanRowGroups = ((kSpacerScanRight - kSpacerScanLeft + 1) + W - 1) / W;
static_assert(kSpacerScanLeft + kScanRowGroups * W <= kFrameWidth, "the row's groups stay in the row");
bool ScanRowHoldsWhite(const uint8_t* frame, int y) {
  const uint8_t* p = PixelAt(const_cast<uint8_t*>(frame), PixelIndex(y) * kRowPixels + kSpacerScanLeft);
  Bytes highest = GroupBlue(Load(p), Load(p + W), Load(p + 2 * W));
  for (int g = 1; g < kScanRowGroups; ++g) {
    p += 3 * W;
    highest = Max(highest, GroupBlue(Load(p), Load(p + W), Load(p + 2 * W)));
  }
  return EqualLanes(highest, kWhite) != 0;
}

// A row of this many blocks with white is looked at whole first.
constexpr int kBlocksForRowLook = 8;

}  // namespace

namespace FREEZE_SPACER_KERNEL {

int32_t CountSpacers(uint8_t* frame) {
  WhiteBlockRow whiteRows[kSpacerMarkHeight];  // by row from the region's bottom
  // Block rows from the top down, so that the scan, which starts at the
  // bottom, finds the rows it reads first fresh in the cache. Block rows
  // share no pixel: the order leaves the same bytes.
  for (int k = kSpacerBlocksUp - 1; k >= 0; --k) MarkBlockRow(frame, k, whiteRows + kSpacerBlockSize * k);

  int32_t count = 0;
  // Rows lying wholly in the longest stretch a spot left without white are
  // passed over without a look: after a spot whose sweeps ran over a white
  // area that is most of the region.
  Stretch cleared;
  for (int y = kSpacerScanBottom; y <= kSpacerScanTop; ++y) {
    const PixelIndex rowStart = PixelIndex(y) * kRowPixels;
    if (cleared.Holds(rowStart + kSpacerScanLeft, rowStart + kSpacerScanRight)) continue;
    const WhiteBlockRow rowBlocks = whiteRows[y - kSpacerMarkBottom];
    if (__builtin_popcountll(rowBlocks) >= kBlocksForRowLook && !ScanRowHoldsWhite(frame, y)) continue;
    // Blocks left to right, as the scan meets them.
    for (WhiteBlockRow blocks = rowBlocks; blocks != 0; blocks &= blocks - 1) {
      const int j = __builtin_ctzll(blocks);
      const int left = kSpacerMarkLeft + kSpacerBlockSize * j;
      const int right = left + kSpacerBlockSize - 1 < kSpacerScanRight
                            ? left + kSpacerBlockSize - 1
                            : kSpacerScanRight;
      // Most blocks hold no white pixel on this row any more (a sweep wiped
      // them): one look at the blue bytes of its 9 pixels (and of a few
      // beyond, which can only send the loop below to look for nothing)
      // says so.
      const uint8_t* row = PixelAt(frame, PixelIndex(y) * kRowPixels + left);
      static_assert(W >= 16 && kBlockBytes <= 2 * W, "the 27 bytes of 9 pixels are in the first two vectors");
      LaneBits whiteBits = EqualLanes(Load(row), kWhite) & kBlueBits.part[0];
      if (W < kBlockBytes) whiteBits |= EqualLanes(Load(row + W), kWhite) & kBlueBits.part[1];
      if (whiteBits == 0) continue;
      for (int x = left; x <= right; ++x) {
        const PixelIndex start = PixelIndex(y) * kRowPixels + x;
        // Read afresh: an earlier spot's sweeps may have wiped this pixel.
        if (PixelAt(frame, start)[kBlueByte] != kWhite) continue;
        ++count;
        const Stretch wiped = WipeSpot(frame, start);
        if (wiped.Length() > cleared.Length()) cleared = wiped;
      }
    }
  }
  return count;
}

}  // namespace FREEZE_SPACER_KERNEL

#endif
