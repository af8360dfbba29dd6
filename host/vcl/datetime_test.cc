/*
 * Tests the date and time routines: dates encoded as a day count from 1899-12-30 with the time of
 * day as the fraction, and text conversion both ways. The expected strings show that the default
 * settings give day/month/year order and Portuguese month and day names. SetUp and TearDown reset
 * the shared format settings, so a test that changes them does not affect the tests that run after
 * it.
 */
#include "host/vcl/datetime.h"

#include <gtest/gtest.h>

#include "host/vcl/exceptions.h"
#include "host/vcl/format_settings.h"
#include "host/vcl/variant.h"

namespace vcl {
namespace {

class DateTimeTest : public ::testing::Test {
 protected:
  // The settings are global, so they are reset before each test as well as after it.
  void SetUp() override { ResetFormatSettings(); }
  void TearDown() override { ResetFormatSettings(); }
};

TEST_F(DateTimeTest, DaysSinceThe1899Epoch) {
  // Day 0 is 1899-12-30, which puts 1900-01-01 at 2 and any earlier date below zero.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
  int y, m, d;
  // The .75 is the time of day and is ignored here; packing y, m and d into one number checks all
  // three in a single comparison.
  DecodeDate(45000.75, y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20230315);
  int h, n, s, ms;
  DecodeTime(EncodeDate(2021, 3, 5) + EncodeTime(13, 45, 30, 250), h, n, s, ms);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 134530250);
  // 2021 is not a leap year, so an impossible day throws instead of rolling over into March.
  EXPECT_THROW(EncodeDate(2021, 2, 29), EConvertError);
  EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
}

TEST_F(DateTimeTest, Formatting) {
  const TDateTime t = EncodeDate(2021, 3, 5) + EncodeTime(9, 7, 3, 0);
  EXPECT_EQ(DateToStr(t), "05/03/2021");
  EXPECT_EQ(DateTimeToStr(t), "05/03/2021 09:07:03");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2021, 3, 5)), "05/03/2021");
  struct Case {
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {"mmmm", "março"},
      {"d 'de' mmmm 'de' yyyy", "5 de março de 2021"},
      {"dd/mm/yy", "05/03/21"},
      {"mmm/yyyy", "mar/2021"},
      {"dddd", "sexta-feira"},
      {"hh:nn:ss", "09:07:03"},
      {"h:mm", "9:07"},
      {"\"Data:\" dd/mm", "Data: 05/03"},
  };
  // Each failure message names its pattern.
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, t), c.expected) << c.pattern;
  // Numbers are zero-filled to the width their letters ask for.
  const TDateTime small = EncodeDate(2009, 1, 2) + EncodeTime(3, 4, 5, 6);
  // With single letters nothing is zero-filled: 6 ms prints as 6, while zzz prints it as 006.
  EXPECT_EQ(FormatDateTime("d/m/yyyy h:n:s.z", small), "2/1/2009 3:4:5.6");
  EXPECT_EQ(FormatDateTime("dd/mm/yy hh:nn:ss.zzz", small), "02/01/09 03:04:05.006");
  // yyyy pads the year 987 to four digits.
  EXPECT_EQ(FormatDateTime("yyyy", EncodeDate(987, 1, 2)), "0987");
  EXPECT_EQ(VarToStr(DateTimeValue{EncodeDate(2020, 12, 31)}), "31/12/2020");
}

TEST_F(DateTimeTest, ParsingShortDates) {
  struct Case {
    const char* text;
    int y, m, d;
  };
  const Case cases[] = {
      {"05/03/2021", 2021, 3, 5}, {"5/3/2021", 2021, 3, 5}, {" 31/12/1999 ", 1999, 12, 31},
      {"01/01/49", 2049, 1, 1},   {"01/01/50", 1950, 1, 1}, {"29/02/2024", 2024, 2, 29},
  };
  // Two-digit years 00 to 49 are read as 20xx and 50 to 99 as 19xx, and surrounding blanks are
  // skipped.
  for (const Case& c : cases) EXPECT_EQ(StrToDate(c.text), EncodeDate(c.y, c.m, c.d)) << c.text;
  for (const char* bad : {"", "abc", "32/01/2021", "29/02/2023", "01/13/2021", "2021-03-05",
                          "05/03/2021 10:00", "05/03", "1/2/3/4"}) {
    TDateTime v;
    EXPECT_FALSE(TryStrToDate(bad, v)) << bad;
  }
  EXPECT_EQ(StrToDateDef("x", 7), 7);
  try {
    StrToDate("abc");
    FAIL();
  } catch (const EConvertError& e) {
    // The exception message quotes the rejected text.
    EXPECT_EQ(e.Message(), "'abc' não é uma data válida");
  }
}

TEST_F(DateTimeTest, OtherShortDateFormats) {
  // FormatSettings() returns the shared settings for writing, and TearDown undoes this change.
  FormatSettings().ShortDateFormat = "yyyy-mm-dd";
  FormatSettings().DateSeparator = '-';
  EXPECT_EQ(StrToDate("2021-03-05"), EncodeDate(2021, 3, 5));
  EXPECT_EQ(DateToStr(EncodeDate(2021, 3, 5)), "2021-03-05");
}

}  // namespace
}  // namespace vcl
