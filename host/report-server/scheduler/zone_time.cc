/*
 * Converts between UTC instants and wall-clock dates and times in a named zone through ICU's
 * GregorianCalendar. LocalDate and Iso8601 read the fields of an instant, and InstantOfLocal goes
 * the other way. Each call builds a new calendar with CalendarIn, which checks the zone name and
 * sets how skipped and repeated wall times resolve, so no calendar state is shared between calls.
 * ICU failures become vcl::Exception with Portuguese text.
 */
#include "host/report-server/scheduler/zone_time.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>

#include "host/vcl/exceptions.h"

namespace scheduler {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A Gregorian calendar in `zone`, set to resolve skipped and repeated wall
// times as this file's contract says.
std::unique_ptr<icu::GregorianCalendar> CalendarIn(const std::string& zone) {
  // ICU's createTimeZone does not fail on an unknown ID but returns an unknown GMT-based zone, so
  // the name is checked first.
  CheckZone(zone);
  UErrorCode status = U_ZERO_ERROR;
  auto calendar = std::make_unique<icu::GregorianCalendar>(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), status);
  if (U_FAILURE(status)) {
    throw vcl::Exception("não foi possível usar o fuso horário '" + zone + "': " +
                         u_errorName(status));
  }
  // A skipped wall time moves forward to the first valid one. In Sao Paulo, where 00:00 on
  // 04/11/2018 became 01:00, 00:30 that day gives 01:00 at -02:00.
  calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  // A repeated wall time takes its first occurrence, the one at the earlier offset. In Sao Paulo,
  // 23:30 on 16/02/2019 resolves at -02:00, not -03:00.
  calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  return calendar;
}

void SetInstant(icu::Calendar& calendar, Instant instant) {
  UErrorCode status = U_ZERO_ERROR;
  // UDate is milliseconds since the epoch held in a double, and whole seconds convert to it
  // exactly.
  calendar.setTime(static_cast<UDate>(duration_cast<milliseconds>(instant.time_since_epoch()).count()),
                   status);
  if (U_FAILURE(status)) throw vcl::Exception("instante fora do calendário");
}

int Field(const icu::Calendar& calendar, UCalendarDateFields field) {
  UErrorCode status = U_ZERO_ERROR;
  const int value = calendar.get(field, status);
  if (U_FAILURE(status)) throw vcl::Exception("instante fora do calendário");
  return value;
}

}  // namespace

void CheckZone(const std::string& zone) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString canonical;
  UBool known = false;
  icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(zone), canonical, known, status);
  // An ID that ICU does not recognize leaves `known` false. An empty name is refused whatever ICU
  // says.
  if (zone.empty() || U_FAILURE(status) || !known) {
    throw vcl::Exception("fuso horário desconhecido: '" + zone +
                         "'; use um nome como America/Sao_Paulo");
  }
}

std::chrono::year_month_day LocalDate(Instant instant, const std::string& zone) {
  auto calendar = CalendarIn(zone);
  SetInstant(*calendar, instant);
  // ICU numbers months 0 to 11, hence the +1.
  return std::chrono::year_month_day{
      std::chrono::year{Field(*calendar, UCAL_YEAR)},
      std::chrono::month{static_cast<unsigned>(Field(*calendar, UCAL_MONTH) + 1)},
      std::chrono::day{static_cast<unsigned>(Field(*calendar, UCAL_DATE))}};
}

Instant InstantOfLocal(std::chrono::year_month_day date, int hour, int minute,
                       const std::string& zone) {
  auto calendar = CalendarIn(zone);
  // clear() drops every field taken from the current time, so seconds and milliseconds are zero
  // and only the fields set below count.
  calendar->clear();
  // The month is lowered by one for ICU. A wall time that falls in a gap or a repeat resolves by
  // the options CalendarIn set.
  calendar->set(static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())) - 1,
                static_cast<int>(unsigned(date.day())), hour, minute, 0);
  UErrorCode status = U_ZERO_ERROR;
  const UDate ms = calendar->getTime(status);
  if (U_FAILURE(status)) throw vcl::Exception("data fora do calendário");
  return std::chrono::floor<seconds>(std::chrono::sys_time<milliseconds>(
      milliseconds(static_cast<long long>(ms))));
}

std::string Iso8601(Instant instant, const std::string& zone) {
  auto calendar = CalendarIn(zone);
  SetInstant(*calendar, instant);
  const int offset_minutes =
      (Field(*calendar, UCAL_ZONE_OFFSET) + Field(*calendar, UCAL_DST_OFFSET)) / 60000;
  // The sign is written apart from the magnitude, so an offset of -30 minutes comes out "-00:30"
  // rather than losing its sign at zero hours.
  const int magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                Field(*calendar, UCAL_YEAR), Field(*calendar, UCAL_MONTH) + 1,
                Field(*calendar, UCAL_DATE), Field(*calendar, UCAL_HOUR_OF_DAY),
                Field(*calendar, UCAL_MINUTE), Field(*calendar, UCAL_SECOND),
                offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

}  // namespace scheduler
