// Number-to-text conversions: the general real format with 15 significant
// digits, its switch to scientific notation, and the decimal separator.
#include "vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(IntToStr, DecimalDigitsWithSign) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(445), "445");
  EXPECT_EQ(IntToStr(-17), "-17");
  EXPECT_EQ(IntToStr(std::numeric_limits<long long>::max()), "9223372036854775807");
  EXPECT_EQ(IntToStr(std::numeric_limits<long long>::min()), "-9223372036854775808");
}

TEST(FloatToStr, GeneralFormat) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {100.0, "100"},
      {-12.75, "-12.75"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      // Fixed notation from 1E-4 up to 15 integer digits.
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {123456789012345.0, "123456789012345"},
      {100000000000000.0, "100000000000000"},
      // Scientific outside that range.
      {0.00001, "1E-5"},
      {0.000012345, "1.2345E-5"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {-1.5e-7, "-1.5E-7"},
      {1e-300, "1E-300"},
      {std::numeric_limits<double>::max(), "1.79769313486232E308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      // Rounding to 15 digits decides the notation: this rounds up to 1E15.
      {999999999999999.9, "1E15"},
      {std::nextafter(0.0001, 0.0), "0.0001"},
      // Exact halves at the 16th digit round away from zero.
      {123456789012344.5, "123456789012345"},
      {-123456789012344.5, "-123456789012345"},
      {123456789012345.5, "123456789012346"},
      // Angles the cross search shows.
      {44.9999999941242, "44.9999999941242"},
      {90.1461623975119, "90.1461623975119"},
      {78.690067515705, "78.690067515705"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FloatToStr(c.value, '.'), c.text);
  }
}

TEST(FloatToStr, NotANumberAndInfinities) {
  EXPECT_EQ(FloatToStr(std::nan(""), '.'), "NAN");
  EXPECT_EQ(FloatToStr(std::numeric_limits<double>::infinity(), '.'), "INF");
  EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity(), '.'), "-INF");
}

TEST(FloatToStr, ExplicitSeparator) {
  EXPECT_EQ(FloatToStr(63.4349488146391, ','), "63,4349488146391");
  EXPECT_EQ(FloatToStr(-1.5e-7, ','), "-1,5E-7");
  EXPECT_EQ(FloatToStr(0.0001, ','), "0,0001");
  // No separator appears when there is no fraction.
  EXPECT_EQ(FloatToStr(180.0, ','), "180");
  EXPECT_EQ(FloatToStr(1e20, ','), "1E20");
}

// Under a decimal-comma locale the regional separator replaces the point and
// nothing else changes; the explicit-separator form ignores the locale. The
// test command generates de_DE.UTF-8, so this never skips: a missing locale
// fails here instead of hiding the case.
TEST(FloatToStr, SeparatorFollowsTheNumericLocale) {
  EXPECT_EQ(FloatToStr(116.565051185361), "116.565051185361");  // programs start in "C"

  const char* const commaLocale = "de_DE.UTF-8";
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, commaLocale), nullptr)
      << commaLocale << " is not generated on this machine (tools/freeze-dev generates it)";
  struct Case {
    double value;
    const char* regional;  // in the comma locale
    const char* point;     // with '.' given explicitly
  } cases[] = {
      {116.565051185361, "116,565051185361", "116.565051185361"},
      {44.9999999941242, "44,9999999941242", "44.9999999941242"},
      {0.00012345, "0,00012345", "0.00012345"},
      {-1.5e-7, "-1,5E-7", "-1.5E-7"},
      {std::numeric_limits<double>::max(), "1,79769313486232E308", "1.79769313486232E308"},
      {180.0, "180", "180"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    EXPECT_EQ(FloatToStr(c.value), c.regional);
    EXPECT_EQ(FloatToStr(c.value, '.'), c.point);
  }
  std::setlocale(LC_NUMERIC, previous.c_str());
}

}  // namespace
