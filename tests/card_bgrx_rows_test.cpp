// The live grab's packing of 32-bit rows into 24-bit ones, at every width
// the processor runs, against the plain statement of it: every row length
// about each step's size and the card's widest rows, on random bytes, with
// nothing read or written past the row.
#include <gtest/gtest.h>

#include <vector>

#include "BgrxRows.h"
#include "card_support.h"

using cepci32::BgrxPacking;

TEST(BgrxRows, EveryWayPacksEachRowExactly) {
  constexpr size_t kGuard = 64;
  uint32_t random = 12345;
  std::vector<int> lengths;
  for (int n = 0; n <= 50; ++n) lengths.push_back(n);
  for (int n : {321, 640, 1023, 1024}) lengths.push_back(n);
  for (BgrxPacking way : {BgrxPacking::Plain, BgrxPacking::Ssse3, BgrxPacking::Avx2}) {
    if (!cepci32::canPack(way)) continue;
    for (int pixels : lengths) {
      SCOPED_TRACE("way " + std::to_string(int(way)) + ", " + std::to_string(pixels) + " pixels");
      // The row sits at the end of its block, so a read past it would leave
      // the block (and AddressSanitizer would say so).
      std::vector<uint8_t> in(size_t(pixels) * 4);
      for (uint8_t& byte : in) byte = uint8_t(cardtest::nextRandom(random));
      std::vector<uint8_t> out(size_t(pixels) * 3 + kGuard, 0xA5);
      cepci32::packBgrxRow(way, in.data(), pixels, out.data());
      std::vector<uint8_t> expected;
      for (int i = 0; i < pixels; ++i) expected.insert(expected.end(), in.begin() + 4 * i, in.begin() + 4 * i + 3);
      expected.resize(expected.size() + kGuard, 0xA5);
      ASSERT_EQ(out, expected);
    }
  }
}
