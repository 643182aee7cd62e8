// One line of JSON text for a result record: freeze-measure's --json lines
// and the station's results log are written by this one writer, so a field
// reads the same in both, byte for byte.
#ifndef RECORD_JSONLINE_H
#define RECORD_JSONLINE_H

#include <string>

#include <nlohmann/json.hpp>

// Keys keep the order they were set in.
using JsonRecord = nlohmann::ordered_json;

// `value` as compact JSON without a line break. The library writes the
// structure and escapes the strings; two things it writes its own way are
// kept as the tool has always printed them:
//  - a double has 17 significant digits ("%.17g" in the C locale, whatever
//    the process's locale), so it reads back as the very same double and a
//    whole number has no ".0";
//  - each byte of a string that is not part of well-formed UTF-8 (a file name
//    may hold any bytes) becomes the escape \ufffd; well-formed UTF-8 stays
//    as it is.
std::string JsonLineText(const JsonRecord& value);

#endif
