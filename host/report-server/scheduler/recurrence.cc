/*
 * Parses a schedule's recurrence fields and finds its next run. Parse fills a Recurrence field by
 * field, raising vcl::Exception at the first bad one. NextAfter walks local calendar days in the
 * zone and asks RunsOn whether each day matches. It returns the first matching day whose local run
 * time falls strictly after the instant. Fields turns a Recurrence back into the request form.
 */
#include "host/report-server/scheduler/recurrence.h"

#include <algorithm>
#include <cstdio>

#include "host/vcl/exceptions.h"

namespace scheduler {

namespace {

using namespace std::chrono;

Recurrence::Every ParseEvery(const std::string& every) {
  if (every == "day") return Recurrence::Every::kDay;
  if (every == "week") return Recurrence::Every::kWeek;
  if (every == "month") return Recurrence::Every::kMonth;
  throw vcl::Exception("'every' deve ser day, week ou month");
}

// "HH:MM", two digits each, 00:00 to 23:59.
void ParseAt(const std::string& at, int* hour, int* minute) {
  // Each character is checked as a digit before any arithmetic, so "8:00" or "ab:cd" is rejected
  // here.
  const auto digit = [&](size_t i) { return at[i] >= '0' && at[i] <= '9'; };
  if (at.size() != 5 || at[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) {
    throw vcl::Exception("'at' deve ser uma hora no formato HH:MM, de 00:00 a 23:59");
  }
  *hour = (at[0] - '0') * 10 + (at[1] - '0');
  *minute = (at[3] - '0') * 10 + (at[4] - '0');
  // The form alone allows up to 99:99, so the range is checked apart: "24:00" gives hour 24 and
  // fails.
  if (*hour > 23 || *minute > 59) {
    throw vcl::Exception("'at' deve ser uma hora no formato HH:MM, de 00:00 a 23:59");
  }
}

std::vector<int> ParseWeekdays(std::vector<int> weekdays) {
  if (weekdays.empty() ||
      std::any_of(weekdays.begin(), weekdays.end(), [](int d) { return d < 1 || d > 7; })) {
    throw vcl::Exception(
        "'weekdays' deve ter ao menos um dia da semana, de 1 (segunda-feira) a 7 (domingo)");
  }
  // Sorted and deduplicated so RunsOn can binary_search it: {5, 1, 5} becomes {1, 5}.
  std::sort(weekdays.begin(), weekdays.end());
  weekdays.erase(std::unique(weekdays.begin(), weekdays.end()), weekdays.end());
  return weekdays;
}

int ParseDay(const std::string& day) {
  if (day == "last") return Recurrence::kLastDay;
  // At most two digits keeps std::stoi in range; "0", "00" and "29" pass this test but fail the
  // range below, and any other text maps to 0 and fails too.
  const bool digits = !day.empty() && day.size() <= 2 &&
                      std::all_of(day.begin(), day.end(), [](char c) { return c >= '0' && c <= '9'; });
  const int value = digits ? std::stoi(day) : 0;
  if (value < 1 || value > 28) {
    throw vcl::Exception("'day' deve ser um dia do mês de 1 a 28, ou \"last\" para o último dia");
  }
  return value;
}

}  // namespace

Recurrence Recurrence::Parse(const RecurrenceFields& fields) {
  Recurrence recurrence;
  recurrence.every_ = ParseEvery(fields.every);
  ParseAt(fields.at, &recurrence.hour_, &recurrence.minute_);
  if (recurrence.every_ == Every::kWeek) {
    recurrence.weekdays_ = ParseWeekdays(fields.weekdays);
  } else if (!fields.weekdays.empty()) {
    throw vcl::Exception("'weekdays' vale só para every=week");
  }
  if (recurrence.every_ == Every::kMonth) {
    recurrence.day_ = ParseDay(fields.day);
  } else if (!fields.day.empty()) {
    throw vcl::Exception("'day' vale só para every=month");
  }
  recurrence.zone_ = fields.zone.empty() ? kDefaultZone : fields.zone;
  CheckZone(recurrence.zone_);
  return recurrence;
}

bool Recurrence::RunsOn(year_month_day date) const {
  switch (every_) {
    case Every::kDay:
      return true;
    case Every::kWeek: {
      // iso_encoding numbers Monday 1 to Sunday 7, the numbering the weekdays field uses.
      const int iso_day = static_cast<int>(weekday(sys_days(date)).iso_encoding());
      return std::binary_search(weekdays_.begin(), weekdays_.end(), iso_day);
    }
    case Every::kMonth:
      if (day_ == kLastDay) {
        // Compares with the month's own last day, e.g. 28 in February 2026 and 31 in March.
        return date.day() == year_month_day_last(date.year(), month_day_last(date.month())).day();
      }
      return unsigned(date.day()) == static_cast<unsigned>(day_);
  }
  return false;
}

Instant Recurrence::NextAfter(Instant instant) const {
  // A run is on the local day of `instant` or later: the first local day
  // whose run time comes strictly after it. Every rule matches within 31 days.
  sys_days date = sys_days(LocalDate(instant, zone_));
  // Starts on the instant's own local date because that day's run may still be ahead.
  for (int i = 0; i < 62; ++i, date += days(1)) {
    if (!RunsOn(year_month_day(date))) continue;
    const Instant run = InstantOfLocal(year_month_day(date), hour_, minute_, zone_);
    // A run at exactly the instant does not count, so after an 08:00 run the next daily one is
    // 08:00 the day after.
    if (run > instant) return run;
  }
  throw vcl::Exception("não foi possível calcular a próxima execução do agendamento");
}

RecurrenceFields Recurrence::Fields() const {
  RecurrenceFields fields;
  fields.every = every_ == Every::kDay ? "day" : every_ == Every::kWeek ? "week" : "month";
  char at[6];
  std::snprintf(at, sizeof at, "%02d:%02d", hour_, minute_);
  fields.at = at;
  fields.weekdays = weekdays_;
  if (every_ == Every::kMonth) fields.day = day_ == kLastDay ? "last" : std::to_string(day_);
  fields.zone = zone_;
  return fields;
}

}  // namespace scheduler
