// Times as people and programs write them.
#include "host/report-server/store/times.h"

#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

namespace reportserver::store {
namespace {

class TimesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Setting TZ and calling tzset makes localtime_r and mktime use the São Paulo zone. TearDown
    // unsets it, returning later tests to the system zone.
    setenv("TZ", "America/Sao_Paulo", 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(TimesTest, WritesLocalTimeWithItsOffset) {
  // 1719756309120 is 14:05:09.120 UTC, written as 11:05 at -03:00; parsing that text gives back
  // the same milliseconds.
  EXPECT_EQ(IsoTime(1719756309120), "2024-06-30T11:05:09.120-03:00");
  EXPECT_EQ(ParseIsoTime(IsoTime(1719756309120)), 1719756309120);
}

TEST_F(TimesTest, ReadsIsoTimes) {
  struct Case {
    const char* text;
    std::optional<int64_t> ms;
  } cases[] = {
      {"2024-06-30T14:05:09Z", 1719756309000},
      {"2024-06-30T11:05:09-03:00", 1719756309000},
      {"2024-06-30T16:05:09.5+0200", 1719756309500},
      {"2024-06-30T11:05", 1719756300000},  // local
      {"2024-06-30", 1719716400000},        // local midnight
      {"2024-02-30", std::nullopt},
      {"2024-06-30T25:00", std::nullopt},
      {"30/06/2024", std::nullopt},
      {"", std::nullopt},
  };
  // A text without an offset is read at -03:00, so "2024-06-30" is 03:00 UTC, 1719716400000.
  for (const Case& c : cases) EXPECT_EQ(ParseIsoTime(c.text), c.ms) << c.text;
}

TEST_F(TimesTest, ReadsDays) {
  // The same day written as DD/MM/AAAA gives the same local midnight that ParseIsoTime gives for
  // "2024-06-30".
  EXPECT_EQ(ParseDayStart("30/06/2024"), 1719716400000);
  EXPECT_EQ(ParseDayStart("29/02/2024"), 1709175600000);
  for (const char* bad : {"29/02/2023", "2024-06-30", "1/6/2024", "31/04/2024", ""}) {
    EXPECT_FALSE(ParseDayStart(bad)) << bad;
  }
}

}  // namespace
}  // namespace reportserver::store
