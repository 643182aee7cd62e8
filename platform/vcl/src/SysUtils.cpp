// Number-to-text conversions with the class library's general format.
#include "vcl/SysUtils.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSignificantDigits = 15;

// Fixed notation covers decimal exponents -4 .. 14 of the rounded value
// (0.0001 stays fixed, 0.00001 is written 1E-5, 1E15 turns scientific).
constexpr int kLowestFixedExponent = -4;
constexpr int kHighestFixedExponent = kSignificantDigits - 1;

// A double's exact decimal expansion has at most 767 significant digits, so
// asking for more digits than that yields the value truncated exactly rather
// than rounded (whose ties would go to even).
constexpr int kExactDigits = 800;

struct RoundedDecimal {
  std::string digits;  // 1 .. 15 digits, no trailing zeros, first digit nonzero
  int exponent = 0;    // value = d.ddd x 10^exponent
};

// Rounds |value| (finite, nonzero) to 15 significant digits, halves away from
// zero as the class library rounds its digit string. The digits come from
// std::to_chars, which never consults the C library's locale: printf would
// write the regional separator into the very string that is parsed here.
RoundedDecimal RoundToSignificant(double magnitude) {
  char exact[kExactDigits + 32];
  const std::to_chars_result written = std::to_chars(
      exact, exact + sizeof exact - 1, magnitude, std::chars_format::scientific, kExactDigits);
  *written.ptr = '\0';

  // exact looks like "d.dddd...e+XX"
  std::string digits;
  digits.reserve(kSignificantDigits + 1);
  const char* p = exact;
  for (; *p != 'e' && digits.size() < static_cast<size_t>(kSignificantDigits + 1); ++p) {
    if (*p != '.') digits.push_back(*p);
  }
  const char* e = std::strchr(exact, 'e');
  int exponent = std::atoi(e + 1);

  const bool roundUp = digits[kSignificantDigits] >= '5';
  digits.resize(kSignificantDigits);
  if (roundUp) {
    int i = kSignificantDigits - 1;
    while (i >= 0 && digits[i] == '9') {
      digits[i] = '0';
      --i;
    }
    if (i >= 0) {
      ++digits[i];
    } else {
      // 9.99...9 carried over into a new leading digit.
      digits.insert(digits.begin(), '1');
      digits.resize(kSignificantDigits);
      ++exponent;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return RoundedDecimal{digits, exponent};
}

std::string FixedText(const RoundedDecimal& r, const std::string& separator) {
  std::string text;
  if (r.exponent >= 0) {
    const size_t integerDigits = static_cast<size_t>(r.exponent) + 1;
    if (r.digits.size() <= integerDigits) {
      text = r.digits + std::string(integerDigits - r.digits.size(), '0');
    } else {
      text = r.digits.substr(0, integerDigits) + separator + r.digits.substr(integerDigits);
    }
  } else {
    text = "0" + separator + std::string(static_cast<size_t>(-r.exponent - 1), '0') + r.digits;
  }
  return text;
}

std::string ScientificText(const RoundedDecimal& r, const std::string& separator) {
  std::string text(1, r.digits[0]);
  if (r.digits.size() > 1) text += separator + r.digits.substr(1);
  text += 'E';
  text += std::to_string(r.exponent);  // '-' only when negative, no leading zeros
  return text;
}

std::string GeneralText(double value, const std::string& separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";  // negative zero too

  const RoundedDecimal r = RoundToSignificant(std::fabs(value));
  const bool fixed = r.exponent >= kLowestFixedExponent && r.exponent <= kHighestFixedExponent;
  const std::string body = fixed ? FixedText(r, separator) : ScientificText(r, separator);
  return value < 0 ? "-" + body : body;
}

}  // namespace

std::string IntToStr(long long value) { return std::to_string(value); }

std::string FloatToStr(double value) {
  // The application takes its numeric conventions from the environment, so
  // the separator follows the process's numeric locale.
  const std::lconv* conventions = std::localeconv();
  const char* point = conventions != nullptr ? conventions->decimal_point : nullptr;
  const std::string separator = (point != nullptr && *point != '\0') ? point : ".";
  return GeneralText(value, separator);
}

void UseEnvironmentNumericLocale() { std::setlocale(LC_NUMERIC, ""); }

std::string FloatToStr(double value, char decimalSeparator) {
  return GeneralText(value, std::string(1, decimalSeparator));
}
