// Well-formed UTF-8, for the writers that pass text on as it is and replace
// only what is not UTF-8 (a file name may hold any bytes): the JSON lines
// and the report's HTML.
#ifndef INSPECT_UTF8TEXT_H
#define INSPECT_UTF8TEXT_H

#include <cstddef>
#include <string>

// Length of the well-formed UTF-8 sequence starting at `s[i]` (1 to 4), or 0
// when the bytes there are not one: stray continuation bytes, overlong forms,
// surrogates, values above U+10FFFF and sequences cut short are not.
std::size_t Utf8SequenceLength(const std::string& s, std::size_t i);

#endif
