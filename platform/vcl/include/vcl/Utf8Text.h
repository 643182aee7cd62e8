// Well-formed UTF-8, the text of the class library. Every writer that passes
// text on decodes it here: the stored form's writer (each character as
// itself or as #n), the results log's JSON lines and freeze-measure's HTML
// (which replace only what is not UTF-8, as a file name may hold any bytes).
#ifndef VCL_UTF8TEXT_H
#define VCL_UTF8TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

// Length of the well-formed UTF-8 sequence starting at `s[i]` (1 to 4), or 0
// when the bytes there are not one: stray continuation bytes, overlong forms,
// surrogates, values above U+10FFFF and sequences cut short are not.
std::size_t Utf8SequenceLength(const std::string& s, std::size_t i);

// The code point of the well-formed sequence of `length` bytes at `s[i]`,
// as Utf8SequenceLength measured it.
uint32_t Utf8CodePoint(const std::string& s, std::size_t i, std::size_t length);

#endif
