/*
 * Checks PlanCatchUp with a daily 08:00 recurrence in the default zone, comparing its instants as
 * ISO 8601 strings in that zone.
 */
#include "host/report-server/scheduler/catch_up.h"

#include <gtest/gtest.h>

#include "host/report-server/scheduler/test_instants.h"

namespace scheduler {
namespace {

// Turns a list of instants into local strings, so a whole missed list compares against the table
// in one expectation.
std::vector<std::string> Local(const std::vector<Instant>& instants) {
  std::vector<std::string> out;
  for (Instant instant : instants) out.push_back(Iso8601(instant, kDefaultZone));
  return out;
}

TEST(CatchUpTest, RunsTheLatestMissedRunOnceWithinTheWindowAndRecordsTheRest) {
  const Recurrence daily = Recurrence::Parse({"day", "08:00", {}, "", kDefaultZone});
  // Each case gives due and now, then the run, missed list and next expected; the window is the
  // six-hour default, so a run 6 hours late still runs and one a second later does not.
  const struct {
    const char* what;
    const char* due;
    const char* now;
    const char* run;  // empty: none
    std::vector<std::string> missed;
    const char* next;
  } cases[] = {
      {"not due yet", "2026-03-10T08:00:00-03:00", "2026-03-10T07:00:00-03:00", "", {},
       "2026-03-10T08:00:00-03:00"},
      {"due this instant", "2026-03-10T08:00:00-03:00", "2026-03-10T08:00:00-03:00",
       "2026-03-10T08:00:00-03:00", {}, "2026-03-11T08:00:00-03:00"},
      {"down for an hour", "2026-03-10T08:00:00-03:00", "2026-03-10T09:00:00-03:00",
       "2026-03-10T08:00:00-03:00", {}, "2026-03-11T08:00:00-03:00"},
      {"exactly at the window's end", "2026-03-10T08:00:00-03:00", "2026-03-10T14:00:00-03:00",
       "2026-03-10T08:00:00-03:00", {}, "2026-03-11T08:00:00-03:00"},
      {"past the window", "2026-03-10T08:00:00-03:00", "2026-03-10T14:00:01-03:00", "",
       {"2026-03-10T08:00:00-03:00"}, "2026-03-11T08:00:00-03:00"},
      {"down three days, back soon after a run", "2026-03-10T08:00:00-03:00",
       "2026-03-13T10:00:00-03:00", "2026-03-13T08:00:00-03:00",
       {"2026-03-10T08:00:00-03:00", "2026-03-11T08:00:00-03:00", "2026-03-12T08:00:00-03:00"},
       "2026-03-14T08:00:00-03:00"},
      {"down three days, back late", "2026-03-10T08:00:00-03:00", "2026-03-12T23:00:00-03:00",
       "", {"2026-03-10T08:00:00-03:00", "2026-03-11T08:00:00-03:00", "2026-03-12T08:00:00-03:00"},
       "2026-03-13T08:00:00-03:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CatchUp plan = PlanCatchUp(daily, At(c.due), At(c.now));
    EXPECT_EQ(plan.run ? Iso8601(*plan.run, kDefaultZone) : "", c.run);
    EXPECT_EQ(Local(plan.missed), c.missed);
    // Every case misses fewer than 100 runs, so the count equals the listed size.
    EXPECT_EQ(plan.missed_count, c.missed.size());
    EXPECT_EQ(Iso8601(plan.next, kDefaultZone), c.next);
  }
}

// From 2025-01-01 to 2026-01-01 there are 366 daily runs at or before now; the last one, at 08:00,
// is four hours old against a one-hour window, so it is missed too, and only the latest 100 stay
// listed.
TEST(CatchUpTest, ALongOutageKeepsCountButListsOnlyTheLatest) {
  const Recurrence daily = Recurrence::Parse({"day", "08:00", {}, "", kDefaultZone});
  const CatchUp plan = PlanCatchUp(daily, At("2025-01-01T08:00:00-03:00"),
                                   At("2026-01-01T12:00:00-03:00"), std::chrono::hours(1));
  EXPECT_FALSE(plan.run);
  EXPECT_EQ(plan.missed_count, 366u);
  ASSERT_EQ(plan.missed.size(), 100u);
  EXPECT_EQ(Iso8601(plan.missed.back(), kDefaultZone), "2026-01-01T08:00:00-03:00");
  EXPECT_EQ(Iso8601(plan.next, kDefaultZone), "2026-01-02T08:00:00-03:00");
}

}  // namespace
}  // namespace scheduler
