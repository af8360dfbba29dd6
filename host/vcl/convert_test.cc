/*
 * Tests the conversions between numbers, booleans and text: formatting doubles by a picture and in
 * general form, parsing integers, floats and booleans, and the messages of the conversion errors.
 * The format settings are global, and the fixture resets them before and after each test. Most
 * expected strings assume the reset settings, with ',' as decimal and '.' as thousands separator.
 * A last test checks that Decimal::FromDouble gives the same sign, digits and exponent as a
 * reference built from printf's %e output.
 */
#include "host/vcl/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "host/vcl/decimal.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/format_settings.h"

namespace vcl {
namespace {

class ConvertTest : public ::testing::Test {
 protected:
  // Resetting on both sides keeps a test that changes the separators from affecting any other
  // test, whatever order the tests run in.
  void SetUp() override { ResetFormatSettings(); }
  void TearDown() override { ResetFormatSettings(); }
};

TEST_F(ConvertTest, NumberPictures) {
  struct Case {
    const char* picture;
    double value;
    const char* expected;
  };
  // Rounding is half away from zero on the decimal value as written, so 2.675 gives 2,68 and
  // 999.995 carries into a new group. A result that rounds to zero loses its sign. ';' separates
  // the positive, negative and zero sections. 'E+' always prints the exponent's sign, while 'E-'
  // prints it only when it is negative.
  const Case cases[] = {
      {"0000", 7, "0007"},
      {"0000", 12345, "12345"},
      {"00000", 42, "00042"},
      {"00000", 0, "00000"},
      {"00000", 42.5, "00043"},
      {"0000", -7, "-0007"},
      {"0000", 2.5, "0003"},           // halves away from zero
      {"0000", -2.5, "-0003"},
      {"#,##0.00", 2.675, "2,68"},     // rounded as written, not as stored
      {"#,##0.00", 1.005, "1,01"},
      {"#,##0.00", 1234567.891, "1.234.567,89"},
      {"#,##0.00", 0, "0,00"},
      {"#,##0.00", -1234.5, "-1.234,50"},
      {"#,##0.00", -0.001, "0,00"},    // rounds to zero: no sign
      {"#,##0.00", 999.995, "1.000,00"},
      {"##,###,##0.00", 12345678.9, "12.345.678,90"},
      {"##,###,##0.00", 0.5, "0,50"},
      {"#.##", 0.5, ",5"},
      {"#.##", 3, "3"},
      {"0.0#", 1.2, "1,2"},
      {"0.0#", 1.234, "1,23"},
      {"0", 1e17, "100000000000000000"},
      {"#,##0.00", 1e20, "1E20"},  // too large for a picture: general form
      {"R$ #,##0.00", 10, "R$ 10,00"},
      {"R$ #,##0.00", -10, "-R$ 10,00"},
      {"0.00 'kg'", 1.5, "1,50 kg"},
      {"0.00;(0.00)", -3, "(3,00)"},
      {"0.00;(0.00);'zero'", 0, "zero"},
      {"0.00;(0.00);'zero'", 0.001, "zero"},
      {"", 2.5, "2,5"},
      {"0.00E+00", 12345, "1,23E+04"},
      {"0.00E+00", 0.000123, "1,23E-04"},
      {"0.00E-00", 12345, "1,23E04"},
      {"00.0E+0", 12345, "12,3E+3"},
      {"0.0E+00", 9.96, "1,0E+01"},
      {"0.0E+00", 0, "0,0E+00"},
      {"0.00E+00", -12345, "-1,23E+04"},
  };
  for (const Case& c : cases) {
    // Streaming the picture and the value names the failing case.
    EXPECT_EQ(FormatFloat(c.picture, c.value), c.expected) << c.picture << " " << c.value;
  }
}

TEST_F(ConvertTest, PicturesFollowTheSettings) {
  // Both separators swap in picture output and in FloatToStr. TearDown restores them afterwards.
  FormatSettings().DecimalSeparator = ".";
  FormatSettings().ThousandSeparator = ",";
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1,234.50");
  EXPECT_EQ(FloatToStr(2.5), "2.5");
}

TEST_F(ConvertTest, GeneralNumberForm) {
  struct Case {
    double value;
    const char* expected;
  };
  // The cases show rounding to 15 significant digits (1/3 gives fifteen 3s, and 1234567890123456
  // gives ...460), -0.0 printing as "0", and the exponent form for 0.00001 and 1e20 but not for
  // 0.0001 or 123456789012345678.
  const Case cases[] = {
      {2.5, "2,5"},
      {3, "3"},
      {0.1 + 0.2, "0,3"},
      {-0.0, "0"},
      {0, "0"},
      {-1.75, "-1,75"},
      {-42, "-42"},
      {999999999999999.0, "999999999999999"},
      {1234567890123456.0, "1234567890123460"},
      {1e15, "1000000000000000"},
      {123456789012.5, "123456789012,5"},
      {1.0 / 3, "0,333333333333333"},
      {0.0001, "0,0001"},
      {0.00001, "1E-5"},
      {123456789012345678.0, "123456789012346000"},
      {1e20, "1E20"},
      {1.5e-7, "1,5E-7"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value), c.expected) << c.value;
}

TEST_F(ConvertTest, Integers) {
  // Surrounding spaces are trimmed, '+' is accepted, and '$' introduces hex, so "$1F" is 31.
  EXPECT_EQ(StrToInt("42"), 42);
  EXPECT_EQ(StrToInt("  -17 "), -17);
  EXPECT_EQ(StrToInt("+5"), 5);
  EXPECT_EQ(StrToInt("$1F"), 31);
  EXPECT_EQ(StrToInt("2147483647"), 2147483647);
  EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  // The default comes back on empty input or trailing junk, and leading zeros do not make the
  // number octal.
  EXPECT_EQ(StrToIntDef("", 7), 7);
  EXPECT_EQ(StrToIntDef("12a", -1), -1);
  EXPECT_EQ(StrToIntDef("0012", -1), 12);
  // Rejected inputs include a thousands separator, one past the int32 maximum, a lone sign or '$',
  // and inner spaces.
  for (const char* bad : {"", " ", "abc", "1,5", "2147483648", "-", "1 2", "$"}) {
    int v = 0;
    EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
  }
  EXPECT_EQ(IntToStr(-12), "-12");
}

TEST_F(ConvertTest, FloatsAndBooleans) {
  // Floats read the settings' decimal separator, so "1.5" fails with the defaults, and an exponent
  // needs digits.
  EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloat(" -2 "), -2);
  EXPECT_DOUBLE_EQ(StrToFloat("1,5E3"), 1500);
  double v;
  for (const char* bad : {"1.5", "1.000,5", "", ",", "abc", "1e"}) EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
  // The words match in any case, and "-1" reads as true.
  EXPECT_TRUE(StrToBool("TRUE"));
  EXPECT_TRUE(StrToBool("true"));
  EXPECT_FALSE(StrToBool("False"));
  EXPECT_TRUE(StrToBool("-1"));
  EXPECT_FALSE(StrToBool("0"));
  EXPECT_EQ(BoolToStr(true, true), "True");
}

TEST_F(ConvertTest, ErrorsNameTheText) {
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // Each message quotes the text that failed to convert.
  const Case cases[] = {
      {[] { StrToInt("abc"); }, "'abc' não é um valor inteiro válido"},
      {[] { StrToInt64("1.5"); }, "'1.5' não é um valor inteiro válido"},
      {[] { StrToFloat("x1"); }, "'x1' não é um valor numérico válido"},
      {[] { StrToBool("talvez"); }, "'talvez' não é um valor booleano válido"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // Reached only if the call returns normally. Any other exception type escapes the try block
      // and fails the test.
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// Whole numbers take a shortcut past printf; the digits and exponent must be
// those of the printf route, which rounds to the asked significant digits.
TEST(DecimalTest, WholeNumbersMatchThePrintfDigits) {
  // Prints |value| in %e form with significant-1 fraction digits, keeps only the mantissa digits
  // and strips trailing zeros. The exponent is printf's plus one, so the digits read as 0.d1d2...
  // For 120 at 15 digits, "1.20000000000000e+02" gives digits "12" and exponent 3. Zero leaves no
  // digits and yields a default Decimal.
  auto reference = [](double value, int significant) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(value));
    std::string mantissa;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
      if (*p >= '0' && *p <= '9') mantissa += *p;
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    Decimal d;
    if (mantissa.empty()) return d;
    d.negative = std::signbit(value);
    d.digits = mantissa;
    d.exponent = std::atoi(p + 1) + 1;
    return d;
  };
  // Precisions 4 and 1 force rounding: 99999 at 4 digits prints 1.000e+05, giving digits "1" and
  // exponent 6.
  for (int significant : {15, 4, 1}) {
    for (double v : {0.0, -0.0, 1.0, -1.0, 7.0, 10.0, 100.0, 120.0, 999.0, 1000.0, 9999.0,
                     12345.0, -42000.0, 99999.0, 123456789012345.0, 999999999999999.0,
                     1e15, 1e16, 2.5, -0.5, 1234.5678}) {
      const Decimal fast = Decimal::FromDouble(v, significant);
      const Decimal slow = reference(v, significant);
      EXPECT_EQ(fast.negative, slow.negative) << v << " " << significant;
      EXPECT_EQ(fast.digits, slow.digits) << v << " " << significant;
      EXPECT_EQ(fast.exponent, slow.exponent) << v << " " << significant;
    }
  }
}

}  // namespace
}  // namespace vcl
