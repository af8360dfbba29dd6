/*
 * Checks Recurrence::Parse and NextAfter against fixed instants. A table of next-run cases covers
 * month ends, year ends, leap days and the clock changes of three zones. A walk of successive
 * daily runs goes through two clock changes. A table of refused fields gives the text each error
 * must contain, and a last test checks the fields a parsed recurrence gives back. Instants are
 * written with At and compared as Iso8601 text in the recurrence's zone, so a wrong offset fails
 * as surely as a wrong hour.
 */
#include "host/report-server/scheduler/recurrence.h"

#include <gtest/gtest.h>

#include "host/report-server/scheduler/test_instants.h"
#include "host/vcl/exceptions.h"

namespace scheduler {
namespace {

// One next-run case. `what` labels failures through SCOPED_TRACE, and `expected` must match the
// Iso8601 output exactly, offset included.
struct NextCase {
  const char* what;
  RecurrenceFields fields;
  const char* after;     // ISO 8601 with offset
  const char* expected;  // ISO 8601 in the recurrence's zone
};

// These helpers fill RecurrenceFields in its field order (every, at, weekdays, day, zone) and
// leave empty the fields a kind does not use, since Parse refuses weekdays on a daily recurrence
// and a day on a weekly one.
RecurrenceFields Daily(const char* at, const char* zone = kDefaultZone) {
  return {"day", at, {}, "", zone};
}
RecurrenceFields Weekly(std::vector<int> weekdays, const char* at,
                        const char* zone = kDefaultZone) {
  return {"week", at, std::move(weekdays), "", zone};
}
RecurrenceFields Monthly(const char* day, const char* at) {
  return {"month", at, {}, day, kDefaultZone};
}

// A case whose `after` equals a run instant ("at the run itself", the "not again" cases) shows
// that NextAfter never returns the instant it was given. Cases use the default zone unless a name
// is passed, and the Sao Paulo offsets here (-03:00, and -02:00 in summer) are that zone's. A time
// in a skipped hour runs at the end of the gap, and a repeated time runs only at its first
// occurrence.
const NextCase kNextCases[] = {
    // Plain days, and "strictly after".
    {"daily, later the same day", Daily("08:00"), "2024-01-31T07:59:59-03:00",
     "2024-01-31T08:00:00-03:00"},
    {"daily, at the run itself goes to the next day", Daily("08:00"),
     "2024-01-31T08:00:00-03:00", "2024-02-01T08:00:00-03:00"},
    {"daily, across a month end", Daily("08:00"), "2024-01-31T09:00:00-03:00",
     "2024-02-01T08:00:00-03:00"},
    {"daily, onto the leap day", Daily("12:00"), "2024-02-28T13:00:00-03:00",
     "2024-02-29T12:00:00-03:00"},
    {"daily, still the 29th in the zone when UTC is on the 1st", Daily("22:30"),
     "2024-03-01T01:00:00+00:00", "2024-02-29T22:30:00-03:00"},
    // Weekdays.
    {"weekly, Monday and Friday across a month end", Weekly({1, 5}, "08:00"),
     "2026-01-30T08:00:00-03:00", "2026-02-02T08:00:00-03:00"},
    {"weekly, Thursday the leap day", Weekly({4}, "08:00"), "2024-02-26T00:00:00-03:00",
     "2024-02-29T08:00:00-03:00"},
    {"weekly, Sunday only, from a Sunday after the time", Weekly({7}, "08:00"),
     "2026-12-13T09:00:00-03:00", "2026-12-20T08:00:00-03:00"},
    // Days of the month.
    {"monthly 28th, across February", Monthly("28", "23:30"), "2024-02-28T23:30:00-03:00",
     "2024-03-28T23:30:00-03:00"},
    {"monthly 1st, across the year end", Monthly("1", "00:00"), "2024-12-31T12:00:00-03:00",
     "2025-01-01T00:00:00-03:00"},
    {"monthly last, February of a leap year", Monthly("last", "08:00"),
     "2024-02-01T00:00:00-03:00", "2024-02-29T08:00:00-03:00"},
    {"monthly last, February of a common year", Monthly("last", "08:00"),
     "2023-02-01T00:00:00-03:00", "2023-02-28T08:00:00-03:00"},
    {"monthly last, after the leap day's run", Monthly("last", "08:00"),
     "2024-02-29T08:00:00-03:00", "2024-03-31T08:00:00-03:00"},
    {"monthly last, a 30-day month", Monthly("last", "08:00"), "2024-04-01T00:00:00-03:00",
     "2024-04-30T08:00:00-03:00"},
    // Sao Paulo, 04/11/2018: 00:00 became 01:00.
    {"SP 2018, a time in the gap runs at its end", Daily("00:30"), "2018-11-03T12:00:00-03:00",
     "2018-11-04T01:00:00-02:00"},
    {"SP 2018, the start of the gap runs at its end", Daily("00:00"),
     "2018-11-03T12:00:00-03:00", "2018-11-04T01:00:00-02:00"},
    {"SP 2018, the day after the gap", Daily("00:30"), "2018-11-04T01:00:00-02:00",
     "2018-11-05T00:30:00-02:00"},
    {"SP 2018, a time after the gap", Daily("01:30"), "2018-11-03T12:00:00-03:00",
     "2018-11-04T01:30:00-02:00"},
    // Sao Paulo, 17/02/2019: 00:00 became 23:00 of the 16th again.
    {"SP 2019, a repeated time runs at the first", Daily("23:30"), "2019-02-16T12:00:00-02:00",
     "2019-02-16T23:30:00-02:00"},
    {"SP 2019, and not again at the second", Daily("23:30"), "2019-02-16T23:30:00-02:00",
     "2019-02-17T23:30:00-03:00"},
    {"SP 2019, monthly last across the change", Monthly("last", "23:30"),
     "2019-02-16T12:00:00-02:00", "2019-02-28T23:30:00-03:00"},
    {"SP 2026, no more clock changes", Daily("00:30"), "2026-10-31T12:00:00-03:00",
     "2026-11-01T00:30:00-03:00"},
    // New York, 2026: 08/03 02:00 became 03:00; 01/11 02:00 became 01:00.
    {"New York, a time in the gap", Daily("02:30", "America/New_York"),
     "2026-03-07T12:00:00-05:00", "2026-03-08T03:00:00-04:00"},
    {"New York, a repeated time at the first", Daily("01:30", "America/New_York"),
     "2026-10-31T12:00:00-04:00", "2026-11-01T01:30:00-04:00"},
    {"New York, and not again at the second", Daily("01:30", "America/New_York"),
     "2026-11-01T01:30:00-04:00", "2026-11-02T01:30:00-05:00"},
    // Lisbon, 2026: 29/03 01:00 became 02:00; 25/10 02:00 became 01:00.
    {"Lisbon, a Sunday time in the gap", Weekly({7}, "01:15", "Europe/Lisbon"),
     "2026-03-28T12:00:00+00:00", "2026-03-29T02:00:00+01:00"},
    {"Lisbon, a repeated Sunday time", Weekly({7}, "01:30", "Europe/Lisbon"),
     "2026-10-24T12:00:00+01:00", "2026-10-25T01:30:00+01:00"},
    {"Lisbon, the next Sunday after the repeated one", Weekly({7}, "01:30", "Europe/Lisbon"),
     "2026-10-25T01:30:00+01:00", "2026-11-01T01:30:00+00:00"},
};

// EXPECT_EQ does not stop the loop, so every failing case is reported, each under its own `what`.
TEST(RecurrenceTest, NextRunOnTheTableOfCases) {
  for (const NextCase& c : kNextCases) {
    SCOPED_TRACE(c.what);
    const Recurrence recurrence = Recurrence::Parse(c.fields);
    EXPECT_EQ(Iso8601(recurrence.NextAfter(At(c.after)), recurrence.zone()), c.expected);
  }
}

TEST(RecurrenceTest, SuccessiveRunsThroughAClockChangeAreOneDayApartInLocalTime) {
  // Every local day from 01/11/2018 to 20/02/2019 gets exactly one run, the
  // gap and the repeated hour included.
  const Recurrence recurrence = Recurrence::Parse(Daily("23:30"));
  Instant run = At("2018-10-31T23:30:00-03:00");
  // 112 steps are the local days from 31/10/2018 to 20/02/2019 (30 + 31 + 31 + 20). A 23-hour step
  // is the day the clock skipped an hour and a 25-hour step is the day it repeated one. Any other
  // gap means a run was dropped, doubled or moved.
  for (int i = 0; i < 112; ++i) {
    const Instant next = recurrence.NextAfter(run);
    const auto gap = next - run;
    EXPECT_TRUE(gap == std::chrono::hours(23) || gap == std::chrono::hours(24) ||
                gap == std::chrono::hours(25))
        << Iso8601(next, recurrence.zone());
    run = next;
  }
  // Ending on this exact date proves that no day was lost or repeated over the whole walk.
  EXPECT_EQ(Iso8601(run, recurrence.zone()), "2019-02-20T23:30:00-03:00");
}

// Each bad field must raise vcl::Exception with the field's quoted name in its message, or, for an
// unknown zone, the full text CheckZone writes. The cases show that `at` must be exactly HH:MM
// from 00:00 to 23:59 with nothing after it. Weekdays must be a non-empty set within 1..7, and a
// monthly day must be a plain number from 1 to 28 or "last".
TEST(RecurrenceTest, RefusesEachFieldWithAMessageNamingIt) {
  const struct {
    RecurrenceFields fields;
    const char* message;
  } cases[] = {
      {{"hour", "08:00", {}, "", kDefaultZone}, "'every'"},
      {{"", "08:00", {}, "", kDefaultZone}, "'every'"},
      {Daily("8:00"), "'at'"},
      {Daily("24:00"), "'at'"},
      {Daily("08:60"), "'at'"},
      {Daily("08h00"), "'at'"},
      {Daily(""), "'at'"},
      {Daily("08:00 "), "'at'"},
      {Weekly({}, "08:00"), "'weekdays'"},
      {Weekly({0}, "08:00"), "'weekdays'"},
      {Weekly({1, 8}, "08:00"), "'weekdays'"},
      {Monthly("29", "08:00"), "'day'"},
      {Monthly("0", "08:00"), "'day'"},
      {Monthly("", "08:00"), "'day'"},
      {Monthly("ultimo", "08:00"), "'day'"},
      {Monthly("+1", "08:00"), "'day'"},
      {Monthly("1a", "08:00"), "'day'"},
      {{"day", "08:00", {1}, "", kDefaultZone}, "'weekdays'"},
      {{"week", "08:00", {1}, "3", kDefaultZone}, "'day'"},
      {Daily("08:00", "Mars/Olympus_Mons"), "fuso horário desconhecido: 'Mars/Olympus_Mons'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      Recurrence::Parse(c.fields);
      // Reaching this line means Parse returned, which is the failure. An exception of another
      // type escapes the catch and also fails the test.
      ADD_FAILURE() << "accepted";
    } catch (const vcl::Exception& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

TEST(RecurrenceTest, KeepsTheFieldsItAccepted) {
  // The weekdays {7, 1, 1} come back sorted and without the duplicate.
  const Recurrence weekly = Recurrence::Parse(Weekly({7, 1, 1}, "07:05"));
  EXPECT_EQ(weekly.weekdays(), (std::vector<int>{1, 7}));
  const RecurrenceFields fields = weekly.Fields();
  EXPECT_EQ(fields.every, "week");
  EXPECT_EQ(fields.at, "07:05");
  EXPECT_EQ(fields.zone, kDefaultZone);

  // An empty zone is taken as kDefaultZone. "last" is held as Recurrence::kLastDay yet written
  // back as "last".
  const Recurrence monthly = Recurrence::Parse({"month", "23:59", {}, "last", ""});
  EXPECT_EQ(monthly.day(), Recurrence::kLastDay);
  EXPECT_EQ(monthly.zone(), kDefaultZone);  // an empty zone is the default
  EXPECT_EQ(monthly.Fields().day, "last");
  // A leading zero is accepted and dropped when the fields are written back.
  EXPECT_EQ(Recurrence::Parse(Monthly("07", "00:00")).Fields().day, "7");
}

}  // namespace
}  // namespace scheduler
