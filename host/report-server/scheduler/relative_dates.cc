/*
 * Turns the '@' period names in a schedule's parameters into dd/mm/aaaa dates. ResolveRelativeDate
 * takes the local date of an instant in a zone through LocalDate and derives each period with
 * std::chrono calendar arithmetic. ResolveRelativeDates applies it over a parameter list and keeps
 * values without a leading '@' as they are.
 */
#include "host/report-server/scheduler/relative_dates.h"

#include <cstdio>

#include "host/vcl/exceptions.h"

namespace scheduler {

namespace {

using namespace std::chrono;

// Appended to every unknown-period error so that the user sees the names that are accepted.
constexpr char kKnown[] =
    "@hoje, @ontem, @inicio_mes, @fim_mes, @inicio_mes_anterior, @fim_mes_anterior, "
    "@inicio_semana_anterior, @fim_semana_anterior, @inicio_ano";

std::string ShortDate(year_month_day date) {
  // 16 bytes hold "dd/mm/yyyy" and its terminator, with room left for a longer year.
  char text[16];
  std::snprintf(text, sizeof text, "%02u/%02u/%04d", unsigned(date.day()),
                unsigned(date.month()), static_cast<int>(date.year()));
  return text;
}

year_month_day LastOf(year_month month) {
  return year_month_day(month / last);
}

// Monday of the week before the one holding `today`.
sys_days PreviousWeekMonday(sys_days today) {
  // iso_encoding numbers Monday 1 to Sunday 7, so going back that many days minus one reaches this
  // week's Monday, and one more week reaches the previous Monday. For Thursday 01/01/2026: 4 - 1 =
  // 3 days back is 29/12/2025, then 22/12/2025.
  return today - days(weekday(today).iso_encoding() - 1) - weeks(1);
}

}  // namespace

bool IsRelativeDate(const std::string& value) { return !value.empty() && value[0] == '@'; }

std::string ResolveRelativeDate(const std::string& token, Instant now, const std::string& zone) {
  const year_month_day today = LocalDate(now, zone);
  const year_month this_month = today.year() / today.month();
  // Subtracting months from a year_month wraps the year, so January 2026 minus one month is
  // December 2025.
  const year_month last_month = this_month - months(1);
  if (token == "@hoje") return ShortDate(today);
  if (token == "@ontem") return ShortDate(year_month_day(sys_days(today) - days(1)));
  if (token == "@inicio_mes") return ShortDate(this_month / 1);
  if (token == "@fim_mes") return ShortDate(LastOf(this_month));
  if (token == "@inicio_mes_anterior") return ShortDate(last_month / 1);
  if (token == "@fim_mes_anterior") return ShortDate(LastOf(last_month));
  if (token == "@inicio_semana_anterior") {
    return ShortDate(year_month_day(PreviousWeekMonday(sys_days(today))));
  }
  if (token == "@fim_semana_anterior") {
    return ShortDate(year_month_day(PreviousWeekMonday(sys_days(today)) + days(6)));
  }
  if (token == "@inicio_ano") return ShortDate(today.year() / January / 1);
  throw vcl::Exception("período relativo desconhecido: '" + token + "'; use " + kKnown);
}

ParamList ResolveRelativeDates(const ParamList& params, Instant now, const std::string& zone) {
  ParamList resolved;
  resolved.reserve(params.size());
  for (const auto& [name, value] : params) {
    if (!IsRelativeDate(value)) {
      resolved.emplace_back(name, value);
      continue;
    }
    try {
      resolved.emplace_back(name, ResolveRelativeDate(value, now, zone));
    } catch (const vcl::Exception& e) {
      throw vcl::Exception("parâmetro " + name + ": " + e.Message());
    }
  }
  return resolved;
}

}  // namespace scheduler
