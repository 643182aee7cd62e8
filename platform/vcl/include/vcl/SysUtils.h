// Conversions of numbers to text, as the class library gives them.
#ifndef VCL_SYSUTILS_H
#define VCL_SYSUTILS_H

#include <string>

// Decimal digits, with a leading '-' for negative values.
std::string IntToStr(long long value);

// General real-number format with 15 significant digits: fixed notation when
// the decimal exponent lies in the range the general format allows, otherwise
// scientific ("1.5E20"); trailing zeros dropped, no separator left standing
// alone. The decimal separator is the one of the process's numeric locale.
std::string FloatToStr(double value);

// Takes the numeric locale from the environment (LC_ALL, LC_NUMERIC, LANG),
// so that FloatToStr writes the user's decimal separator. Every program that
// shows the station's texts calls it once at start, so the window and the
// command-line tool write the same texts; nothing but FloatToStr depends on it
// (JSON numbers, file formats and parsed options are locale-free).
void UseEnvironmentNumericLocale();

// The same with an explicit decimal separator (used by tests and tools that
// must not depend on the locale).
std::string FloatToStr(double value, char decimalSeparator);

#endif
