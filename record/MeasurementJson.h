// The fields of a measurement's result in JSON, under the names
// freeze-measure --json gives them; the station's results log writes the
// same fields, so a line of either can be compared with the other.
#ifndef RECORD_MEASUREMENTJSON_H
#define RECORD_MEASUREMENTJSON_H

#include <cstdint>
#include <string>

#include "CrossLocate.h"
#include "JsonLine.h"

// {"count":12,"text":"12"}: the count and the text of its message box.
JsonRecord SpacerCountJson(int32_t count, const std::string& text);

// {"X":..,"Y":..,"xText":..,"yText":..,"upright":..,"q":..,"theta":..,
//  "thetaText":..,"message":..,"Y1":..,"X1":..,"Y2":..,"X2":..,"L":..};
// theta and thetaText are null when upright (the station shows no angle).
JsonRecord CrossResultJson(const CrossResult& r);

#endif
