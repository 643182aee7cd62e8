// JSON string literals for the --json lines.
#ifndef FREEZE_MEASURE_JSONTEXT_H
#define FREEZE_MEASURE_JSONTEXT_H

#include <string>

namespace measure {

// `text` as a quoted JSON string. Well-formed UTF-8 passes through as it is;
// quotes, backslashes and control characters are escaped; a byte that is not
// part of well-formed UTF-8 (a file name may hold any bytes) becomes U+FFFD,
// so every line stays valid JSON.
std::string jsonString(const std::string& text);

}  // namespace measure

#endif
