// Wall-clock time in a named time zone, from the time-zone data ICU carries
// (its own copy of the IANA data; a newer zoneinfo64.res in the directory
// named by ICU_TIMEZONE_FILES_DIR takes its place without a rebuild).
//
// An instant is a UTC second (std::chrono::sys_seconds). A local date and
// time turns into an instant with the two rules a schedule needs across
// clock changes: a local time the clock skips (spring forward) maps to the
// first instant after the gap; a local time the clock shows twice (fall
// back) maps to its first occurrence.
#pragma once

#include <chrono>
#include <string>

namespace scheduler {

using Instant = std::chrono::sys_seconds;

// Raises vcl::Exception (Portuguese) unless `zone` is an IANA name ICU knows.
void CheckZone(const std::string& zone);

// The local calendar date of `instant` in `zone`.
std::chrono::year_month_day LocalDate(Instant instant, const std::string& zone);

// The instant the clocks of `zone` show `date` at hour:minute, with the gap
// and overlap rules above.
Instant InstantOfLocal(std::chrono::year_month_day date, int hour, int minute,
                       const std::string& zone);

// "2026-12-14T08:00:00-03:00": `instant` as the clocks of `zone` show it,
// with their offset from UTC at that instant.
std::string Iso8601(Instant instant, const std::string& zone);

}  // namespace scheduler
