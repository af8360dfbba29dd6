/*
 * Turns two AAAA-MM-DD texts into a half-open span of epoch milliseconds: from the start of the
 * first day up to the start of the day after the last, both on the zone's clocks. An empty field
 * leaves its bound open, and a field that cannot be read sets the problem.
 */
#include "host/report-server/http/pages/day_range.h"

#include <chrono>
#include <sstream>

#include "host/report-server/scheduler/zone_time.h"

namespace reportserver {

namespace {

// The start of the day `text` names on the clocks of `zone`, `days_after`
// days later.
std::optional<int64_t> DayStartMs(const std::string& text, const std::string& zone, int days_after) {
  int year = 0;
  unsigned month = 0, day = 0;
  char dash1 = 0, dash2 = 0;
  std::istringstream in(text);
  // The text must be exactly ten characters with dashes in place; "2026-02-30" passes this check
  // but then fails date.ok().
  if (text.size() != 10 || !(in >> year >> dash1 >> month >> dash2 >> day) || dash1 != '-' || dash2 != '-') {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  if (!date.ok()) return std::nullopt;
  // Going through sys_days carries across months and years: 2026-12-31 plus one day is 2027-01-01.
  const std::chrono::year_month_day later{std::chrono::sys_days(date) + std::chrono::days(days_after)};
  return scheduler::InstantOfLocal(later, 0, 0, zone).time_since_epoch().count() * 1000LL;
}

}  // namespace

DayRange ReadDayRange(const std::string& from, const std::string& until, const std::string& zone) {
  DayRange range;
  if (!from.empty()) {
    auto start = DayStartMs(from, zone, 0);
    if (start) range.from_ms = *start;
    else range.problem = "Data inicial inválida: '" + from + "'.";
  }
  if (!until.empty()) {
    // The bound is the start of the next day, exclusive, so the whole last day is included; when
    // both fields are bad, this message replaces the one for `from`.
    auto end = DayStartMs(until, zone, 1);
    if (end) range.before_ms = *end;
    else range.problem = "Data final inválida: '" + until + "'.";
  }
  return range;
}

}  // namespace reportserver
