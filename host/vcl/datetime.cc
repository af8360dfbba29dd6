/*
 * Converts between TDateTime, which counts days from 1899-12-30 with the time as the fraction, and
 * civil dates, times and text. Day numbers come from a days-from-civil calculation counted from
 * 1970-01-01 and are shifted by kEpochOffset. Split turns a value into whole days and milliseconds
 * for every decoder. FormatDateTime expands pattern letters using the separators and names of
 * FormatSettings. TryStrToDate reads three digit groups in the day, month and year order of the
 * short date format.
 */
#include "host/vcl/datetime.h"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <algorithm>
#include <charconv>
#include <string_view>

#include "host/vcl/exceptions.h"
#include "host/vcl/format_settings.h"
#include "host/vcl/strings.h"

namespace vcl {

namespace {

// This is 24 × 3600 × 1000.
constexpr int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // The year is shifted so that it starts in March and a leap day falls at its end. Traced
  // through, 1970-01-01 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// This is the inverse of DaysFromCivil; 0 gives back 1970, 1, 1.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// 1899-12-30 counted from 1970-01-01.
const int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

// For example, 1900 is not a leap year and 2000 is.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12, which ValidDate checks before calling.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool ValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

// Splits a date-time into whole days and milliseconds of the day. The day
// part is truncated toward zero and the time is the absolute fraction, as the
// platform counts dates before 1899-12-30.
void Split(TDateTime value, int64_t& days, int64_t& ms) {
  // Infinite, NaN or very large values decode as 1899-12-30 at midnight, which keeps the later
  // integer conversions in range.
  if (!std::isfinite(value) || std::fabs(value) > 1e9) {
    days = 0;
    ms = 0;
    return;
  }
  // For example, -1.25 gives days -1 and ms 21600000, which is 06:00 on 1899-12-29.
  days = static_cast<int64_t>(std::trunc(value));
  ms = std::llround(std::fabs(value - static_cast<double>(days)) * kMsPerDay);
  // Rounding can reach a whole day: 0.99999999999 gives 86400000 ms, which carries into the next
  // day with ms 0. Negative values carry toward -1.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += value < 0 ? -1 : 1;
  }
}

// Appends v's decimal digits (with its sign), zero-filled on the left to
// `width` characters, straight into `out`.
void AppendPadded(std::string& out, int v, size_t width) {
  if (v >= 0 && v < 100 && width == 2) {  // days, months, hours...
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
    return;
  }
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  const size_t len = static_cast<size_t>(end - digits);
  if (len < width) out.append(width - len, '0');
  out.append(digits, len);
}

std::string TwoDigits(int v) {
  std::string s;
  AppendPadded(s, v, 2);
  return s;
}

// Day 0 gives (0 + 6) % 7 = 6, Saturday. Day -1 gives 5, Friday, because the second modulo makes
// negative remainders positive.
int DayOfWeek(TDateTime value) {  // 0 = Sunday
  int64_t days, ms;
  Split(value, days, ms);
  // 1899-12-30 was a Saturday.
  return static_cast<int>(((days + 6) % 7 + 7) % 7);
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  if (!ValidDate(year, month, day)) {
    throw EConvertError("Data inválida: " + std::to_string(day) + "/" + std::to_string(month) +
                        "/" + std::to_string(year));
  }
  // The result is a whole number: 1899-12-30 gives 0 and 1970-01-01 gives 25569.
  return static_cast<TDateTime>(DaysFromCivil(year, month, day) - kEpochOffset);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999) {
    throw EConvertError("Hora inválida: " + TwoDigits(hour) + ":" + TwoDigits(minute) + ":" +
                        TwoDigits(second));
  }
  // The 1000.0 makes the arithmetic floating point. For example, 12:00:00 gives 43200000 /
  // 86400000 = 0.5.
  return ((hour * 3600 + minute * 60 + second) * 1000.0 + millisecond) / kMsPerDay;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  int64_t days, ms;
  Split(value, days, ms);
  // Adding the offset back gives days counted from 1970-01-01.
  CivilFromDays(days + kEpochOffset, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
  int64_t days, ms;
  Split(value, days, ms);
  // Split keeps ms below kMsPerDay, so hour stays within 0 to 23.
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  millisecond = static_cast<int>(ms % 1000);
}

int YearOf(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  return y;
}

int MonthOf(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  return m;
}

int DayOf(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  return d;
}

TDateTime Now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0);
}

TDateTime Date() { return std::trunc(Now()); }

std::string DateToStr(TDateTime value) {
  return FormatDateTime(FormatSettings().ShortDateFormat, value);
}

std::string DateTimeToStr(TDateTime value) {
  int64_t days, ms;
  Split(value, days, ms);
  std::string out = DateToStr(value);
  // The time is added only when it is not exactly midnight: 45000.5 gives the date followed by "
  // 12:00:00".
  if (ms != 0) out += " " + FormatDateTime("hh:nn:ss", value);
  return out;
}

namespace {

// A moment's parts, as FormatDateTime writes them.
struct DateTimeParts {
  int year, month, day, hour, minute, second, ms;
};

// Appends the part a run of `count` letters `letter` (lower case, one of
// "dmyhnsz") stands for; an "m" right after an "h" is the minutes.
void AppendDateTimePart(std::string& out, char letter, size_t count, const DateTimeParts& parts,
                        TDateTime value, bool after_hour) {
  const TFormatSettings& fs = FormatSettings();
  // One letter writes without padding and two or more pad to two digits: "d" writes 5, "dd" writes
  // 05.
  const size_t width = count == 1 ? 1 : 2;
  switch (letter) {
    case 'd':
      if (count <= 2) {
        AppendPadded(out, parts.day, width);
      } else {
        // "ddd" writes the short day name and "dddd" the long one; five or more d's write the
        // whole short date.
        out += count == 3   ? fs.ShortDayNames[DayOfWeek(value)]
               : count == 4 ? fs.LongDayNames[DayOfWeek(value)]
                            : DateToStr(value);
      }
      break;
    case 'm':
      if (count <= 2) {
        AppendPadded(out, after_hour ? parts.minute : parts.month, width);
      } else {
        out += count == 3 ? fs.ShortMonthNames[parts.month - 1] : fs.LongMonthNames[parts.month - 1];
      }
      break;
    case 'y':
      if (count <= 2) {
        // "y" and "yy" write the last two digits of the year; three or more y's write four digits.
        AppendPadded(out, parts.year % 100, 2);
      } else {
        AppendPadded(out, parts.year, 4);
      }
      break;
    case 'h':
      AppendPadded(out, parts.hour, width);
      break;
    case 'n':
      AppendPadded(out, parts.minute, width);
      break;
    case 's':
      AppendPadded(out, parts.second, width);
      break;
    case 'z':
      // "z" and "zz" write the milliseconds unpadded, and three or more z's pad them to three
      // digits.
      AppendPadded(out, parts.ms, count >= 3 ? 3 : 1);
      break;
  }
}

}  // namespace

std::string FormatDateTime(const std::string& pattern, TDateTime value) {
  const TFormatSettings& fs = FormatSettings();
  DateTimeParts parts{};
  DecodeDate(value, parts.year, parts.month, parts.day);
  DecodeTime(value, parts.hour, parts.minute, parts.second, parts.ms);
  std::string out;
  out.reserve(pattern.size() + 8);
  bool last_was_hour = false;  // "m" right after "h" means minutes
  size_t i = 0;
  const size_t n = pattern.size();
  while (i < n) {
    const char c = pattern[i];
    // Setting bit 0x20 lowercases ASCII letters, so "DD" and "dd" mean the same.
    const char lc = static_cast<char>(c | 0x20);
    // Quoted text is copied without its quotes; an unclosed quote copies the rest of the pattern.
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < n && pattern[j] != c) ++j;
      out.append(pattern, i + 1, j - i - 1);
      i = j < n ? j + 1 : j;
    } else if (c == '/' || c == ':') {
      out += c == '/' ? fs.DateSeparator : fs.TimeSeparator;
      ++i;
    } else if (std::string_view("dmyhnsz").find(lc) != std::string_view::npos) {
      size_t k = 0;
      while (i + k < n && (pattern[i + k] | 0x20) == lc) ++k;
      AppendDateTimePart(out, lc, k, parts, value, last_was_hour);
      i += k;
      // Only letters update the flag, so in "hh:mm" the ':' keeps it and "mm" is minutes, while
      // after "dd" the "mm" is the month.
      if (lc != 'z') last_was_hour = lc == 'h';
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

bool TryStrToDate(const std::string& text, TDateTime& value) {
  const TFormatSettings& fs = FormatSettings();
  // The order of day, month and year as the short date format writes them.
  std::string order;
  // The order is the first d, m and y met in the short date format: "dd/mm/yyyy" gives "dmy" and
  // "yyyy-mm-dd" gives "ymd". If any letter is missing, "dmy" is used.
  for (char c : fs.ShortDateFormat) {
    const char lc = static_cast<char>(c | 0x20);
    if ((lc == 'd' || lc == 'm' || lc == 'y') && order.find(lc) == std::string::npos) order += lc;
  }
  if (order.size() != 3) order = "dmy";

  const std::string s = Trim(text);
  int parts[3] = {0, 0, 0};
  size_t widths[3] = {0, 0, 0};
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (i >= s.size() || s[i] != fs.DateSeparator) return false;
      ++i;
    }
    const size_t start = i;
    // Groups hold at most four digits. A fifth digit is then found where a separator or the end
    // should be, and parsing fails.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 4) {
      parts[k] = parts[k] * 10 + (s[i] - '0');
      ++i;
    }
    widths[k] = i - start;
    if (widths[k] == 0) return false;
  }
  if (i != s.size()) return false;

  int day = 0, month = 0, year = 0;
  size_t year_width = 0;
  for (int k = 0; k < 3; ++k) {
    if (order[k] == 'd') day = parts[k];
    if (order[k] == 'm') month = parts[k];
    if (order[k] == 'y') {
      year = parts[k];
      year_width = widths[k];
    }
  }
  // The day and the month may have at most two digits.
  if ((order.find('d') < 3 && widths[order.find('d')] > 2) ||
      (order.find('m') < 3 && widths[order.find('m')] > 2)) {
    return false;
  }
  // A year typed with one or two digits is pivoted: 49 becomes 2049, 50 becomes 1950 and 5 becomes
  // 2005. "0024" stays the year 24.
  if (year_width <= 2) year += year < 50 ? 2000 : 1900;
  if (!ValidDate(year, month, day)) return false;
  // ValidDate has already passed, so EncodeDate does not throw here.
  value = EncodeDate(year, month, day);
  return true;
}

TDateTime StrToDate(const std::string& text) {
  TDateTime value;
  if (!TryStrToDate(text, value)) throw EConvertError("'" + text + "' não é uma data válida");
  return value;
}

TDateTime StrToDateDef(const std::string& text, TDateTime fallback) {
  TDateTime value;
  return TryStrToDate(text, value) ? value : fallback;
}

}  // namespace vcl
