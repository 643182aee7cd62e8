// The count is the plain rule (marking block by block, then the scan with
// its square and three sweeps) made fast; what makes it fast rests on these
// facts, each checked against the tests' plain statement of the rule on
// random frames:
//  - Blocks skipped: marking leaves white only in blocks it marked or that
//    already held a pixel of blue 255, and the sweeps only ever turn white
//    into something else. The scan visits just those blocks, and in them
//    skips a row whose 9 pixels hold no white.
//  - Liveness kept from the first visit: the left sweep turns white into
//    black, and both are live, so a pixel's liveness does not change while
//    the sweep runs. Rows 1..4 of the column at c are row 0 of the columns
//    at c + 640, c + 1280, c + 1920 and c + 2560, which the sweep, walking
//    down the index, met before; their liveness is kept from then. Once the
//    sweep is a row past its start, those rows were cleared of white as
//    well, and only row 0 is left to clear.
//  - Runs looked at once: an upward run longer than a row overlaps the run
//    before it, which was just cleared of white; only its new part is read.
//  - Sixteen at once: the left sweep takes sixteen columns in one step only
//    while all sixteen are live (else it goes on column by column, where the
//    rule stops), and the columns, like the pixels of a run, share no pixel.
// The vector steps use SSE2 where the target has it and plain loops giving
// the same bytes elsewhere; FREEZE_SPACER_PORTABLE picks the plain loops on
// any target, so that the tests run them too.
#include "SpacerCount.h"

#include <array>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__) && !defined(FREEZE_SPACER_PORTABLE)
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

constexpr std::array<uint8_t, 256> BuildThresholds() {
  std::array<uint8_t, 256> thresholds{};
  for (int maximum = 0; maximum < 256; ++maximum) {
    uint8_t threshold = kThresholdBelowLadder;
    for (const Rung& rung : kLadder)
      if (maximum >= rung.lowestMaximum) threshold = rung.threshold;
    thresholds[maximum] = threshold;
  }
  return thresholds;
}
constexpr std::array<uint8_t, 256> kThresholdForMaximum = BuildThresholds();

// Which blocks hold a white pixel once marking is done. Sweeps only ever turn
// white pixels into something else, so the scan can pass over every other
// block without looking: on a typical frame that is nearly all of them.
// One bit a block (bit j for block column j), one word a block row, so the
// scan visits only the blocks that hold white.
using WhiteBlockRow = uint64_t;
static_assert(kSpacerBlocksAcross <= 64, "a block row's blocks fit in one word");
using WhiteBlocks = std::array<WhiteBlockRow, kSpacerBlocksUp>;

uint8_t* PixelAt(uint8_t* frame, PixelIndex p) { return frame + p * kFrameBytesPerPixel; }

// Sixteen bytes side by side, and their byte-wise maximum and minimum: SSE2
// where the target has it, a plain loop elsewhere; the bytes are the same.
#if defined(FREEZE_SPACER_SSE2)
using Bytes16 = __m128i;
Bytes16 Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store16(uint8_t* p, Bytes16 v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
Bytes16 Max16(Bytes16 a, Bytes16 b) { return _mm_max_epu8(a, b); }
Bytes16 Min16(Bytes16 a, Bytes16 b) { return _mm_min_epu8(a, b); }
Bytes16 Equal16(Bytes16 a, uint8_t value) { return _mm_cmpeq_epi8(a, _mm_set1_epi8(static_cast<char>(value))); }
Bytes16 And16(Bytes16 a, Bytes16 b) { return _mm_and_si128(a, b); }
Bytes16 Or16(Bytes16 a, Bytes16 b) { return _mm_or_si128(a, b); }
Bytes16 ClearWhere16(Bytes16 mask, Bytes16 v) { return _mm_andnot_si128(mask, v); }  // v with mask's bytes 0
template <int N>
Bytes16 ShiftUp16(Bytes16 v) { return _mm_slli_si128(v, N); }  // byte i moves to i + N
template <int N>
Bytes16 ShiftDown16(Bytes16 v) { return _mm_srli_si128(v, N); }  // byte i moves to i - N
int TopBits16(Bytes16 v) { return _mm_movemask_epi8(v); }  // bit i: top bit of byte i
// 0xff on each byte that equals its top bit spread over the byte (0 or 255).
Bytes16 EqualTopBits16(Bytes16 v) { return _mm_cmpeq_epi8(v, _mm_cmpgt_epi8(_mm_setzero_si128(), v)); }
#else
struct Bytes16 {
  uint8_t byte[16];
};
Bytes16 Load16(const uint8_t* p) {
  Bytes16 v;
  std::memcpy(v.byte, p, 16);
  return v;
}
void Store16(uint8_t* p, Bytes16 v) { std::memcpy(p, v.byte, 16); }
Bytes16 Max16(Bytes16 a, Bytes16 b) {
  for (int i = 0; i < 16; ++i) a.byte[i] = b.byte[i] > a.byte[i] ? b.byte[i] : a.byte[i];
  return a;
}
Bytes16 Min16(Bytes16 a, Bytes16 b) {
  for (int i = 0; i < 16; ++i) a.byte[i] = b.byte[i] < a.byte[i] ? b.byte[i] : a.byte[i];
  return a;
}
Bytes16 Equal16(Bytes16 a, uint8_t value) {
  for (uint8_t& byte : a.byte) byte = byte == value ? 0xff : 0;
  return a;
}
Bytes16 And16(Bytes16 a, Bytes16 b) {
  for (int i = 0; i < 16; ++i) a.byte[i] &= b.byte[i];
  return a;
}
Bytes16 Or16(Bytes16 a, Bytes16 b) {
  for (int i = 0; i < 16; ++i) a.byte[i] |= b.byte[i];
  return a;
}
Bytes16 ClearWhere16(Bytes16 mask, Bytes16 v) {
  for (int i = 0; i < 16; ++i) v.byte[i] &= uint8_t(~mask.byte[i]);
  return v;
}
template <int N>
Bytes16 ShiftUp16(Bytes16 v) {
  Bytes16 r{};
  for (int i = N; i < 16; ++i) r.byte[i] = v.byte[i - N];
  return r;
}
template <int N>
Bytes16 ShiftDown16(Bytes16 v) {
  Bytes16 r{};
  for (int i = 0; i + N < 16; ++i) r.byte[i] = v.byte[i + N];
  return r;
}
int TopBits16(Bytes16 v) {
  int bits = 0;
  for (int i = 0; i < 16; ++i) bits |= (v.byte[i] >> 7) << i;
  return bits;
}
Bytes16 EqualTopBits16(Bytes16 v) {
  for (uint8_t& byte : v.byte) byte = byte == 0 || byte == 255 ? 0xff : 0;
  return v;
}
#endif

// Sixteen whole pixels, 48 bytes, in three vectors: the sweeps take runs of
// pixels sixteen at a time. Pixel i's blue byte is byte 3i, its green 3i + 1
// and its red 3i + 2, all inside the 48.
struct Pixels16 {
  Bytes16 part[3];
};

Pixels16 Load48(const uint8_t* p) { return {{Load16(p), Load16(p + 16), Load16(p + 32)}}; }
// Written out part by part, here and below, so that the three parts stay in
// registers (a loop over them would keep them in memory).
void Store48(uint8_t* p, const Pixels16& x) {
  Store16(p, x.part[0]);
  Store16(p + 16, x.part[1]);
  Store16(p + 32, x.part[2]);
}

// 0xff on the blue bytes of the 16 pixels.
constexpr std::array<uint8_t, 48> BuildBlueBytes() {
  std::array<uint8_t, 48> bytes{};
  for (int i = 0; i < 16; ++i) bytes[3 * i + kBlueByte] = 0xff;
  return bytes;
}
constexpr std::array<uint8_t, 48> kBlueBytes = BuildBlueBytes();
Pixels16 BlueBytes() { return Load48(kBlueBytes.data()); }

// 0xff on each blue byte that equals `value`, 0 elsewhere.
Pixels16 BlueEquals(const Pixels16& x, uint8_t value) {
  const Pixels16 blue = BlueBytes();
  return {{And16(Equal16(x.part[0], value), blue.part[0]), And16(Equal16(x.part[1], value), blue.part[1]),
           And16(Equal16(x.part[2], value), blue.part[2])}};
}

Pixels16 Or48(const Pixels16& a, const Pixels16& b) {
  return {{Or16(a.part[0], b.part[0]), Or16(a.part[1], b.part[1]), Or16(a.part[2], b.part[2])}};
}

// A blue-byte mask moved onto the byte N after each blue byte (1 green,
// 2 red), across the vectors' boundaries.
template <int N>
Pixels16 OntoByte(const Pixels16& m) {
  return {{ShiftUp16<N>(m.part[0]), Or16(ShiftUp16<N>(m.part[1]), ShiftDown16<16 - N>(m.part[0])),
           Or16(ShiftUp16<N>(m.part[2]), ShiftDown16<16 - N>(m.part[1]))}};
}

// The pixels with the mask's bytes set to 0.
Pixels16 ClearWhere48(const Pixels16& mask, const Pixels16& x) {
  return {{ClearWhere16(mask.part[0], x.part[0]), ClearWhere16(mask.part[1], x.part[1]),
           ClearWhere16(mask.part[2], x.part[2])}};
}

bool AnySet(const Pixels16& m) { return TopBits16(Or16(Or16(m.part[0], m.part[1]), m.part[2])) != 0; }

// A block's maximum and minimum are taken in two vector steps instead of
// pixel by pixel: first down the block row's 9 pixel rows for every byte
// column, then across runs of three pixels (byte b covers bytes b, b + 3 and
// b + 6), so that each block only combines three bytes of each. The rows
// are read in memory order. The byte columns run a little past the marking
// region so that their count is a whole number of vectors; the extra bytes
// lie in the frame and are ignored.
constexpr int kColumnBytes = 928;  // 306 x 3 = 918, rounded up to 16
constexpr int kTripleBytes = kColumnBytes - 16;
static_assert(kColumnBytes % 16 == 0 &&
                  kColumnBytes >= kSpacerMarkWidth * kFrameBytesPerPixel &&
                  kSpacerMarkLeft * kFrameBytesPerPixel + kColumnBytes <= kFrameRowBytes,
              "column extremes stay inside each row of the frame");
static_assert(kSpacerBlockSize == 9 && (kSpacerBlocksAcross - 1) * 27 + 18 < kTripleBytes &&
                  kTripleBytes + 6 + 16 <= kColumnBytes + 16,
              "a block is three runs of three pixels, all inside the triples");

struct BlockRowExtremes {
  uint8_t high[kColumnBytes + 16];  // room for the last triple's shifted reads
  uint8_t low[kColumnBytes + 16];
  uint8_t high3[kTripleBytes];
  uint8_t low3[kTripleBytes];
};

void TakeExtremes(const uint8_t* firstRow, BlockRowExtremes& e) {
  for (int b = 0; b < kColumnBytes; b += 16) {
    Bytes16 high = Load16(firstRow + b), low = high;
    for (int row = 1; row < kSpacerBlockSize; ++row) {
      const Bytes16 value = Load16(firstRow + PixelIndex(row) * kFrameRowBytes + b);
      high = Max16(high, value);
      low = Min16(low, value);
    }
    Store16(e.high + b, high);
    Store16(e.low + b, low);
  }
  for (int b = 0; b < kTripleBytes; b += 16) {
    Store16(e.high3 + b, Max16(Max16(Load16(e.high + b), Load16(e.high + b + 3)), Load16(e.high + b + 6)));
    Store16(e.low3 + b, Min16(Min16(Load16(e.low + b), Load16(e.low + b + 3)), Load16(e.low + b + 6)));
  }
}

uint8_t Max3(uint8_t a, uint8_t b, uint8_t c) {
  const uint8_t ab = a > b ? a : b;
  return ab > c ? ab : c;
}
uint8_t Min3(uint8_t a, uint8_t b, uint8_t c) {
  const uint8_t ab = a < b ? a : b;
  return ab < c ? ab : c;
}

WhiteBlockRow MarkBlockRow(uint8_t* frame, int k) {
  const int bottom = kSpacerMarkBottom + kSpacerBlockSize * k;
  BlockRowExtremes e;
  TakeExtremes(PixelAt(frame, PixelIndex(bottom) * kRowPixels + kSpacerMarkLeft), e);
  std::array<uint8_t, kSpacerBlocksAcross> maxima;
  std::array<uint8_t, kSpacerBlocksAcross> minima;
  for (int j = 0; j < kSpacerBlocksAcross; ++j) {
    const int b = j * kSpacerBlockSize * kFrameBytesPerPixel + kBlueByte;
    maxima[j] = Max3(e.high3[b], e.high3[b + 9], e.high3[b + 18]);
    minima[j] = Min3(e.low3[b], e.low3[b + 9], e.low3[b + 18]);
  }

  WhiteBlockRow white = 0;
  for (int j = 0; j < kSpacerBlocksAcross; ++j) {
    const bool contrasted = maxima[j] - minima[j] >= kMinimumContrast;
    const uint8_t threshold = kThresholdForMaximum[maxima[j]];
    // The darkest pixel is marked exactly when any pixel is.
    const bool marks = contrasted && minima[j] <= threshold;
    if (marks || maxima[j] == kWhite) white |= WhiteBlockRow(1) << j;
    if (!marks) continue;
    const int left = kSpacerMarkLeft + kSpacerBlockSize * j;
    for (int y = bottom; y < bottom + kSpacerBlockSize; ++y) {
      uint8_t* pixel = PixelAt(frame, PixelIndex(y) * kRowPixels + left);
      for (int i = 0; i < kSpacerBlockSize; ++i, pixel += kFrameBytesPerPixel) {
        if (pixel[kBlueByte] <= threshold) {
          pixel[kBlueByte] = kWhite;
          pixel[kGreenByte] = kWhite;
          pixel[kRedByte] = kWhite;
        }
      }
    }
  }
  return white;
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
void ClearSquare(uint8_t* frame, PixelIndex start) {
  for (int row = 0; row < 5; ++row) {
    for (int dx = -2; dx <= 2; ++dx) {
      uint8_t* pixel = PixelAt(frame, start + dx + PixelIndex(row) * kRowPixels);
      if (pixel[kBlueByte] == kWhite) pixel[kBlueByte] = 0;
    }
  }
}

// Walks left over 5-pixel columns (the square's rows) while a column holds
// black or white; whites lose blue and green. Returns L, the first column
// pointer that ended the sweep.
// Bit i set where byte i of the 16 pixels is 0 or 255 (bits of the blue
// bytes are the ones that matter): a byte is one of the two exactly when it
// equals its own top bit spread over the byte.
uint64_t BlackOrWhiteBits(const uint8_t* p) {
  const auto partBits = [p](int part) { return uint64_t(uint16_t(TopBits16(EqualTopBits16(Load16(p + 16 * part))))); };
  return partBits(0) | partBits(1) << 16 | partBits(2) << 32;
}

// The bits of the sixteen blue bytes in BlackOrWhiteBits.
constexpr uint64_t BuildBlueBits() {
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= uint64_t(1) << (3 * i + kBlueByte);
  return bits;
}
constexpr uint64_t kBlueBits = BuildBlueBits();

PixelIndex SweepLeft(uint8_t* frame, PixelIndex start) {
  PixelIndex column = start - 2;
  // Sixteen columns at a time while all sixteen lie inside the data and are
  // live; the columns do not share pixels, so the order within them does not
  // matter. The first group that is not wholly live is left to the column
  // by column sweep below, which stops where the rule says.
  //
  // A row's 640 pixels are 40 groups, so row r of the k-th group is row
  // r - 1 of the group 40 before it and row 0 of the group 40 r before it.
  // Two things follow. The sweep turns white into black, both live, so a
  // pixel stays live or dead throughout: a row's liveness is that of the
  // earlier group's row 0, kept from when it was looked at. And from the
  // 40th group on, rows 1..4 were the earlier group's rows 0..3 and hold no
  // white any more; only row 0 is new.
  constexpr int kGroupsARow = kRowPixels / 16;
  static_assert(kRowPixels % 16 == 0, "a row is a whole number of groups");
  constexpr PixelIndex kRowStep = PixelIndex(kRowPixels) * kFrameBytesPerPixel;
  std::array<uint64_t, 256> rowZeroLive;  // by group number modulo 256; 4 rows of groups back
  static_assert(4 * kGroupsARow < 256, "the oldest row 0 needed is still kept");
  for (int group = 0; InsideData(column - 15, column + 4 * kRowPixels); column -= 16, ++group) {
    uint8_t* const lowest = PixelAt(frame, column - 15);
    const uint64_t rowZero = BlackOrWhiteBits(lowest);
    uint64_t live = rowZero;
    for (int row = 1; row < 5; ++row) {
      const int earlier = group - row * kGroupsARow;
      live |= earlier >= 0 ? rowZeroLive[earlier & 255] : BlackOrWhiteBits(lowest + row * kRowStep);
    }
    if ((live & kBlueBits) != kBlueBits) break;
    rowZeroLive[group & 255] = rowZero;
    const int newRows = group >= kGroupsARow ? 1 : 5;
    for (int row = 0; row < newRows; ++row) {
      const Pixels16 x = Load48(lowest + row * kRowStep);
      const Pixels16 white = BlueEquals(x, kWhite);
      if (AnySet(white)) Store48(lowest + row * kRowStep, ClearWhere48(Or48(white, OntoByte<kGreenByte>(white)), x));
    }
  }
  while (InsideData(column, column + 4 * kRowPixels)) {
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
    if (!live) break;
    --column;
  }
  return column;
}

// Walks up over the index runs L + 1 .. start + 2, shifted by 640 * m, from
// m = 5 on, while a run holds white; whites lose blue and red. Returns M, the
// m of the first run without white.
// A run longer than a row (the left sweep crossed rows) overlaps the one
// before it, and that overlap was just cleared of white; only its newest part
// needs looking at. This keeps a sweep up a tall white area at one row per
// step instead of the whole run.
int SweepUp(uint8_t* frame, PixelIndex start, PixelIndex leftEnd) {
  int m = 5;
  PixelIndex looked = -1;  // highest index the runs so far covered
  for (;; ++m) {
    const PixelIndex first = leftEnd + 1 + PixelIndex(m) * kRowPixels;
    const PixelIndex last = start + 2 + PixelIndex(m) * kRowPixels;
    if (!InsideData(first, last)) break;
    const PixelIndex fresh = first > looked ? first : looked + 1;
    looked = last;
    bool anyWhite = false;
    uint8_t* pixel = PixelAt(frame, fresh);
    PixelIndex p = fresh;
    for (; p + 15 <= last; p += 16, pixel += 16 * kFrameBytesPerPixel) {
      const Pixels16 x = Load48(pixel);
      const Pixels16 white = BlueEquals(x, kWhite);
      if (!AnySet(white)) continue;
      anyWhite = true;
      Store48(pixel, ClearWhere48(Or48(white, OntoByte<kRedByte>(white)), x));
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

void WipeSpot(uint8_t* frame, PixelIndex start) {
  ClearSquare(frame, start);
  const PixelIndex leftEnd = SweepLeft(frame, start);
  const int top = SweepUp(frame, start, leftEnd);
  SweepRight(frame, start, top);
}

// The square around any scanned pixel lies inside the data; only the sweeps
// need the end-of-data checks.
static_assert(kSpacerScanLeft - 2 >= 0 && kSpacerScanRight + 2 < kFrameWidth &&
                  kSpacerScanTop + 4 < kFrameHeight,
              "square around a scanned pixel stays inside the frame");
static_assert(kSpacerScanRight < kSpacerMarkLeft + kSpacerMarkWidth &&
                  kSpacerScanTop < kSpacerMarkBottom + kSpacerMarkHeight,
              "scan region lies inside the marking region");

}  // namespace

int32_t CountSpacers(uint8_t* frame) {
  WhiteBlocks whiteBlocks;
  for (int k = 0; k < kSpacerBlocksUp; ++k) whiteBlocks[k] = MarkBlockRow(frame, k);

  int32_t count = 0;
  for (int y = kSpacerScanBottom; y <= kSpacerScanTop; ++y) {
    const int k = (y - kSpacerMarkBottom) / kSpacerBlockSize;
    // Blocks left to right, as the scan meets them.
    for (WhiteBlockRow blocks = whiteBlocks[k]; blocks != 0; blocks &= blocks - 1) {
      const int j = __builtin_ctzll(blocks);
      const int left = kSpacerMarkLeft + kSpacerBlockSize * j;
      const int right = left + kSpacerBlockSize - 1 < kSpacerScanRight
                            ? left + kSpacerBlockSize - 1
                            : kSpacerScanRight;
      // Most blocks hold no white pixel on this row any more (a sweep wiped
      // them): one look at the blue bytes of its 9 pixels (and the next two)
      // says so.
      const uint8_t* row = PixelAt(frame, PixelIndex(y) * kRowPixels + left);
      const Pixels16 blue = BlueBytes();
      if (TopBits16(Or16(And16(Equal16(Load16(row), kWhite), blue.part[0]),
                         And16(Equal16(Load16(row + 16), kWhite), blue.part[1]))) == 0)
        continue;
      for (int x = left; x <= right; ++x) {
        const PixelIndex start = PixelIndex(y) * kRowPixels + x;
        // Read afresh: an earlier spot's sweeps may have wiped this pixel.
        if (PixelAt(frame, start)[kBlueByte] != kWhite) continue;
        ++count;
        WipeSpot(frame, start);
      }
    }
  }
  return count;
}
