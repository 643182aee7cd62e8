// Code points of form-description strings to and from the UTF-8 text the
// class library holds.
#ifndef VCL_SRC_FORMTEXT_H
#define VCL_SRC_FORMTEXT_H

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/Utf8Text.h"

namespace vcl_detail {

inline void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes UTF-8; a byte that does not start a well-formed sequence stands
// for itself (as U+0080..U+00FF would), so nothing is ever dropped.
inline std::vector<uint32_t> DecodeUtf8(const std::string& text) {
  std::vector<uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      out.push_back(static_cast<uint8_t>(text[i]));
      ++i;
    } else {
      out.push_back(Utf8CodePoint(text, i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace vcl_detail

#endif
