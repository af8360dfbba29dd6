// When a schedule runs: every day, on chosen weekdays, or on a day of the
// month (1 to 28, or its last day), at a local time in a time zone.
//
// Recurrence::Parse checks the fields as a request gives them and raises
// vcl::Exception with a Portuguese message naming the field at fault.
// NextAfter gives the next run strictly after an instant, following the
// zone's clock changes (see zone_time.h): a time the clock skips runs at the
// end of the gap, a time the clock shows twice runs once, at the first.
#pragma once

#include <string>
#include <vector>

#include "host/report-server/scheduler/zone_time.h"

namespace scheduler {

inline constexpr char kDefaultZone[] = "America/Sao_Paulo";

// The fields of a schedule's "when", as a request names them.
struct RecurrenceFields {
  std::string every;          // "day", "week" or "month"
  std::string at;             // "HH:MM", local time
  std::vector<int> weekdays;  // week only: 1 (Monday) to 7 (Sunday)
  std::string day;            // month only: "1" to "28", or "last"
  std::string zone = kDefaultZone;
};

class Recurrence {
 public:
  enum class Every { kDay, kWeek, kMonth };
  static constexpr int kLastDay = 0;

  static Recurrence Parse(const RecurrenceFields& fields);

  Instant NextAfter(Instant instant) const;

  Every every() const { return every_; }
  int hour() const { return hour_; }
  int minute() const { return minute_; }
  // Sorted, without repeats; empty unless every() is kWeek.
  const std::vector<int>& weekdays() const { return weekdays_; }
  // 1 to 28, or kLastDay; meaningful when every() is kMonth.
  int day() const { return day_; }
  const std::string& zone() const { return zone_; }
  // The fields again, in the form Parse takes (weekdays sorted).
  RecurrenceFields Fields() const;

 private:
  Recurrence() = default;
  bool RunsOn(std::chrono::year_month_day date) const;

  Every every_ = Every::kDay;
  int hour_ = 0;
  int minute_ = 0;
  std::vector<int> weekdays_;
  int day_ = 1;
  std::string zone_ = kDefaultZone;
};

}  // namespace scheduler
