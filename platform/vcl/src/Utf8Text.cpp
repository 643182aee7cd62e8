/*
 * Splits UTF-8 text into sequences and decodes them. Utf8SequenceLength does the checking, and
 * Utf8CodePoint takes the length it returned without checking again, so a length of 0 must not be
 * passed on.
 */
#include "vcl/Utf8Text.h"

std::size_t Utf8SequenceLength(const std::string& s, std::size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 a lower second byte would be an overlong form, after ED a higher one a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the later bytes are read: a sequence cut off by the end counts as ill-formed.
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

uint32_t Utf8CodePoint(const std::string& s, std::size_t i, std::size_t length) {
  static constexpr uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // E2 82 AC: the lead gives 2, then 0x82, then 0x20AC.
  uint32_t cp = static_cast<uint8_t>(s[i]) & kLeadBits[length];
  for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
  return cp;
}
