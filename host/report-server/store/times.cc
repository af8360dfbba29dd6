/*
 * Converts the store's times, milliseconds since 1970 UTC, to and from text. IsoTime writes the
 * local calendar time with its offset through localtime_r. ParseIsoTime and ParseDayStart match
 * the text with a regex, check the fields with ValidDate, and turn them into milliseconds: mktime
 * for local times, or timegm with the stated offset subtracted. Every local result depends on the
 * process's TZ setting.
 */
#include "host/report-server/store/times.h"

#include <time.h>

#include <cstdio>
#include <regex>

namespace reportserver::store {

std::string IsoTime(int64_t ms) {
  // This is floor division, so for ms = -1 the seconds are -1 and the millis 999. The fraction
  // printed by %03d is therefore never negative.
  const time_t seconds = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  const int millis = static_cast<int>(ms - static_cast<int64_t>(seconds) * 1000);
  tm local{};
  localtime_r(&seconds, &local);
  // tm_gmtoff counts seconds east of UTC, so -10800 gives -180 minutes. The sign and magnitude are
  // split so that this prints as -03:00.
  const long offset_minutes = local.tm_gmtoff / 60;
  const char sign = offset_minutes < 0 ? '-' : '+';
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, millis, sign, magnitude / 60, magnitude % 60);
  return text;
}

namespace {

bool ValidDate(int year, int month, int day) {
  // February is listed with 29 days; the return below lowers it to 28 when the year is not a leap
  // year.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= (month == 2 && !leap ? 28 : kDays[month - 1]);
}

// The calendar fields as a tm, for mktime (local, daylight saving decided by
// the zone) or timegm (UTC).
tm CalendarTime(int year, int month, int day, int hour, int minute, int second) {
  tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // A value of -1 lets mktime decide from the zone whether daylight saving applies on that date;
  // timegm ignores the field.
  fields.tm_isdst = -1;
  return fields;
}

int64_t LocalMs(int year, int month, int day, int hour, int minute, int second) {
  tm local = CalendarTime(year, month, day, hour, minute, second);
  return static_cast<int64_t>(mktime(&local)) * 1000;
}

int64_t UtcMs(int year, int month, int day, int hour, int minute, int second) {
  tm utc = CalendarTime(year, month, day, hour, minute, second);
  return static_cast<int64_t>(timegm(&utc)) * 1000;
}

}  // namespace

std::optional<int64_t> ParseIsoTime(const std::string& text) {
  static const std::regex pattern(
      R"((\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?(Z|[+-]\d{2}:?\d{2})?)");
  std::smatch m;
  // The length cap is checked before the regex runs, so very long input is never matched.
  if (text.size() > 64 || !std::regex_match(text, m, pattern)) return std::nullopt;
  const int year = std::stoi(m[1]), month = std::stoi(m[2]), day = std::stoi(m[3]);
  const int hour = m[4].matched ? std::stoi(m[4]) : 0, minute = m[5].matched ? std::stoi(m[5]) : 0;
  const int second = m[6].matched ? std::stoi(m[6]) : 0;
  if (!ValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  int64_t fraction = 0;
  // The digits are padded and cut to three: ".5" becomes "500", giving 500 ms, and ".123456" gives
  // 123, so digits past the millisecond are dropped.
  if (m[7].matched) fraction = std::stoll((m[7].str() + "00").substr(0, 3));
  if (!m[8].matched) return LocalMs(year, month, day, hour, minute, second) + fraction;
  int64_t ms = UtcMs(year, month, day, hour, minute, second) + fraction;
  const std::string zone = m[8];
  if (zone != "Z") {
    // The hours come from characters 1 to 2 and the minutes from the last two, so "+0200" and
    // "+02:00" both give 120 minutes. An eastern offset is subtracted: 16:05:09.5+0200 becomes
    // 14:05:09.5 UTC.
    const std::string digits = zone.substr(1, 2) + zone.substr(zone.size() - 2);
    const int offset = std::stoi(digits.substr(0, 2)) * 60 + std::stoi(digits.substr(2));
    ms -= (zone[0] == '-' ? -offset : offset) * 60LL * 1000;
  }
  return ms;
}

std::optional<int64_t> ParseDayStart(const std::string& text) {
  // Day and month must have exactly two digits each, so "1/6/2024" is refused.
  static const std::regex pattern(R"((\d{2})/(\d{2})/(\d{4}))");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return std::nullopt;
  const int day = std::stoi(m[1]), month = std::stoi(m[2]), year = std::stoi(m[3]);
  if (!ValidDate(year, month, day)) return std::nullopt;
  return LocalMs(year, month, day, 0, 0, 0);
}

}  // namespace reportserver::store
