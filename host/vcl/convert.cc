/*
 * Turns text into integers, floats and booleans, and doubles back into text, using the separators
 * of FormatSettings() read on each call. Doubles pass through Decimal, a digit string worth
 * 0.digits times ten to the exponent with no trailing zeros, which FromDouble builds and
 * RoundToDecimals rounds. FloatToStr writes that form plainly or in scientific notation.
 * FormatFloat splits a picture into ';' sections, parses each into a Picture kept in a small
 * per-thread cache, picks the section for the sign, rounds, and lets Render lay out digits,
 * separators and literals. Parse failures throw EConvertError from the Str* functions and return
 * false from the Try* ones.
 */
#include "host/vcl/convert.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <algorithm>
#include <vector>

#include "host/vcl/decimal.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/format_settings.h"
#include "host/vcl/strings.h"

namespace vcl {

// ---- Decimal ----

Decimal Decimal::FromDouble(double value, int significant) {
  Decimal d;
  // signbit marks -0.0 as well as negative values; each zero result below clears the sign again.
  d.negative = std::signbit(value);
  // Whole numbers with no more digits than asked for (codes, counts, most
  // amounts) are exact: their digits come straight from the integer, which
  // is what the printf route below gives, at a fraction of its cost.
  const double magnitude = std::fabs(value);
  uint64_t limit = 1;
  // limit is ten to the power min(significant, 15); every integer below 10^15 is exact in a
  // double, and larger values take the printf route.
  for (int i = 0; i < std::min(significant, 15); ++i) limit *= 10;
  if (significant >= 1 && magnitude < static_cast<double>(limit) &&
      magnitude == std::trunc(magnitude)) {
    const uint64_t whole = static_cast<uint64_t>(magnitude);
    if (whole == 0) {
      d.negative = false;
      return d;
    }
    // For example 120 gives "120", then exponent 3 and digits "12", that is 0.12 × 10^3.
    std::string text = std::to_string(whole);
    d.exponent = static_cast<int>(text.size());
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '0') --end;
    text.resize(end);
    d.digits = std::move(text);
    return d;
  }
  char buf[64];
  // Rounds the magnitude to `significant` digits in d.ddd form; for example 10.5 gives
  // "1.0500…e+01" and then digits "105".
  std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(value));
  // buf is "d.ddddde[+-]xx" (or "de[+-]xx" with one digit).
  std::string mantissa;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') mantissa += *p;
  }
  const int exp10 = (*p == 'e') ? std::atoi(p + 1) : 0;
  size_t end = mantissa.size();
  while (end > 0 && mantissa[end - 1] == '0') --end;
  mantissa.resize(end);
  // A mantissa of zeros only is zero, which is kept unsigned.
  if (mantissa.empty()) {
    d.negative = false;
    return d;
  }
  d.digits = mantissa;
  // The e-form has one digit before the point, so 1.05e+01 becomes 0.105 × 10^2.
  d.exponent = exp10 + 1;
  return d;
}

void Decimal::RoundToDecimals(int decimals) {
  if (digits.empty()) return;
  // keep counts the digits that stay, those before the (decimals+1)-th fractional place. For
  // digits "105", exponent 2 (10.5) and decimals 0, keep is 2 and the dropped '5' rounds "10" up
  // to "11".
  const long keep = static_cast<long>(exponent) + decimals;
  // A negative keep means the value lies below a tenth of the rounding place, so it becomes zero;
  // for example 0.001 (digits "1", exponent -2) at one decimal.
  if (keep < 0) {
    digits.clear();
  } else if (keep < static_cast<long>(digits.size())) {
    // Only the first dropped digit is looked at, so halves round away from zero in magnitude.
    const bool round_up = digits[keep] >= '5';
    digits.resize(keep);
    if (round_up) {
      long i = keep - 1;
      while (i >= 0 && digits[i] == '9') {
        digits[i] = '0';
        --i;
      }
      if (i >= 0) {
        ++digits[i];
      } else {
        // Every kept digit was 9, or none was kept, so the carry becomes a new leading 1: 0.06 at
        // one decimal gives digits "1", exponent 0, that is 0.1.
        digits.insert(digits.begin(), '1');
        ++exponent;
      }
    }
    size_t end = digits.size();
    while (end > 0 && digits[end - 1] == '0') --end;
    digits.resize(end);
  }
  // Empty digits mean zero, which never keeps a sign, so -0.001 rounded to two decimals does not
  // print "-0".
  if (digits.empty()) negative = false;
}

// ---- Integers ----

namespace {

[[noreturn]] void RaiseNotInteger(const std::string& text) {
  throw EConvertError("'" + text + "' não é um valor inteiro válido");
}

// After trimming, accepts an optional sign, then '$' or 0x/0X for hexadecimal, then at least one
// digit; anything else, inner spaces included, fails. A value outside [min, max] returns false
// rather than wrapping.
bool ParseInt64(const std::string& text, int64_t min, int64_t max, int64_t& value) {
  const std::string s = Trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  uint64_t magnitude = 0;
  // The negative bound is formed as -(min+1)+1 so that |min| never overflows int64; for INT_MIN
  // this gives 2147483648.
  const uint64_t limit = negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    // An exact overflow test made before multiplying: magnitude*base+digit ≤ limit holds just when
    // magnitude ≤ (limit-digit)/base.
    if (magnitude > (limit - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  // Negating in unsigned arithmetic lets a magnitude equal to |min| reach min itself.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

}  // namespace

bool TryStrToInt(const std::string& text, int& value) {
  int64_t v;
  if (!ParseInt64(text, INT_MIN, INT_MAX, v)) return false;
  // The parse already held the value to the int range, so this cast keeps it whole.
  value = static_cast<int>(v);
  return true;
}

int StrToInt(const std::string& text) {
  int value;
  if (!TryStrToInt(text, value)) RaiseNotInteger(text);
  return value;
}

int64_t StrToInt64(const std::string& text) {
  int64_t value;
  if (!ParseInt64(text, INT64_MIN, INT64_MAX, value)) RaiseNotInteger(text);
  return value;
}

// Any text that fails to parse or is out of range yields fallback.
int StrToIntDef(const std::string& text, int fallback) {
  int value;
  return TryStrToInt(text, value) ? value : fallback;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

// ---- Floats ----

bool TryStrToFloat(const std::string& text, double& value) {
  const std::string s = Trim(text);
  const std::string& sep = FormatSettings().DecimalSeparator;
  // Rewrite into the C form "[-]digits[.digits][e[-]digits]", checking the
  // grammar on the way.
  std::string c;
  // Only DecimalSeparator counts as the point. With "," as separator, "-1,5e3" becomes "-1.5e3"
  // and ",5" becomes ".5", while "1.5", "1e" and texts with thousands separators fail.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) c += s[i++];
  size_t mantissa_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    c += s[i++];
    ++mantissa_digits;
  }
  if (!sep.empty() && s.compare(i, sep.size(), sep) == 0) {
    c += '.';
    i += sep.size();
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      c += s[i++];
      ++mantissa_digits;
    }
  }
  // A sign or a separator alone has no digits, so it fails.
  if (mantissa_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) c += s[i++];
    size_t exponent_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      c += s[i++];
      ++exponent_digits;
    }
    if (exponent_digits == 0) return false;
  }
  if (i != s.size()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(c.c_str(), &end);
  // Results that overflow to infinity, such as "1e999", fail; INF and NAN never get this far,
  // since the grammar allows no letters except e.
  if (end != c.c_str() + c.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

double StrToFloat(const std::string& text) {
  double value;
  if (!TryStrToFloat(text, value)) {
    throw EConvertError("'" + text + "' não é um valor numérico válido");
  }
  return value;
}

// ---- Booleans ----

bool TryStrToBool(const std::string& text, bool& value) {
  // The words match regardless of case after trimming. Any other text falls back to a number, and
  // any non-zero value is true: "0,0" is false and "2" is true.
  const std::string s = UpperAscii(Trim(text));
  if (s == "TRUE") {
    value = true;
    return true;
  }
  if (s == "FALSE") {
    value = false;
    return true;
  }
  double number;
  if (TryStrToFloat(text, number)) {
    value = number != 0;
    return true;
  }
  return false;
}

bool StrToBool(const std::string& text) {
  bool value;
  if (!TryStrToBool(text, value)) {
    throw EConvertError("'" + text + "' não é um valor booleano válido");
  }
  return value;
}

std::string BoolToStr(bool value, bool use_words) {
  if (use_words) return value ? "True" : "False";
  // True is written as "-1", false as "0".
  return value ? "-1" : "0";
}

// ---- The general number form ----

namespace {

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// Integer digits of a decimal (at least "0" when `at_least` is 1).
std::string IntegerDigits(const Decimal& d, size_t at_least) {
  std::string out;
  if (d.exponent > 0) {
    // Digits past the mantissa are zero-filled, so digits "12" with exponent 3 give "120". An
    // exponent of 0 or less gives no digits before the padding to at_least.
    out = d.digits.substr(0, std::min<size_t>(d.digits.size(), d.exponent));
    out.append(d.exponent - out.size(), '0');
  }
  if (out.size() < at_least) out.insert(0, at_least - out.size(), '0');
  return out;
}

std::string FractionDigits(const Decimal& d) {
  // Digits "105" with exponent 2 give "5"; digits "6" with exponent -1 (0.06) give "06", the
  // leading zeros coming from the negative exponent.
  if (d.exponent >= static_cast<int>(d.digits.size())) return "";
  if (d.exponent >= 0) return d.digits.substr(d.exponent);
  return std::string(-d.exponent, '0') + d.digits;
}

}  // namespace

std::string FloatToStr(double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  // A whole number of up to 15 digits is its own 15-digit rounding: its
  // digits as they are (counts, codes and amounts without cents).
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    // -0.0 also takes this path and prints "0".
    return std::to_string(static_cast<int64_t>(value));
  }
  const Decimal d = Decimal::FromDouble(value);
  if (d.IsZero()) return "0";
  const std::string& sep = FormatSettings().DecimalSeparator;
  std::string out = d.negative ? "-" : "";
  // Plain text from 0,0001 up to 18 integer digits; beyond, scientific.
  if (d.exponent >= -3 && d.exponent <= 18) {
    out += IntegerDigits(d, 1);
    const std::string fraction = FractionDigits(d);
    if (!fraction.empty()) out += sep + fraction;
    return out;
  }
  out += d.digits[0];
  if (d.digits.size() > 1) out += sep + d.digits.substr(1);
  // The exponent is one less than Decimal's because the mantissa now has one integer digit: 1.5e20
  // (digits "15", exponent 21) prints "1,5E20".
  out += "E" + std::to_string(d.exponent - 1);
  return out;
}

// ---- Number pictures ----

namespace {

struct Picture {
  std::string prefix, suffix;  // literal text around the number
  int integer_min = 0;         // integer digits always shown
  int fraction_min = 0;        // fraction digits always shown
  int fraction_max = 0;        // fraction digits shown when significant
  bool grouping = false;
  bool has_digits = false;
  // Scientific pictures ("0.00E+00"): the mantissa keeps `integer_places`
  // integer digits and the exponent follows.
  bool scientific = false;
  char exponent_letter = 'E';
  bool exponent_sign_always = false;  // "E+" rather than "E-"
  int exponent_digits = 0;
  int integer_places = 0;
};

// Splits the picture on ';' outside quotes.
std::vector<std::string> SplitSections(const std::string& picture) {
  std::vector<std::string> sections(1);
  char quote = 0;
  for (char c : picture) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.emplace_back();
      continue;
    }
    // Quote characters stay in the section text for ParsePicture to strip, and a ';' inside quotes
    // does not split.
    sections.back() += c;
  }
  return sections;
}

Picture ParsePicture(const std::string& section) {
  Picture p;
  bool in_number = false, after_point = false, seen_zero = false;
  int integer_places_after_first_zero = 0, fraction_places = 0;
  std::string literal;  // literal text since the last placeholder
  char quote = 0;
  for (size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        literal += c;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    // An E or e followed by a sign, after at least one digit placeholder, starts the exponent, and
    // its zeros set exponent_digits, at most 4. The loop stops on the first non-zero and steps
    // back one so that the for loop's ++i lands on it.
    if ((c == 'E' || c == 'e') && p.has_digits && !p.scientific && i + 1 < section.size() &&
        (section[i + 1] == '+' || section[i + 1] == '-')) {
      p.scientific = true;
      p.exponent_letter = c;
      p.exponent_sign_always = section[i + 1] == '+';
      i += 2;
      while (i < section.size() && section[i] == '0') {
        if (p.exponent_digits < 4) ++p.exponent_digits;
        ++i;
      }
      --i;
      literal.clear();
      continue;
    }
    // Once the exponent is read, even '0' and '#' are literal text, so they end up in the suffix.
    const bool placeholder = !p.scientific && (c == '0' || c == '#' || c == '.' || c == ',');
    if (!placeholder) {
      literal += c;
      continue;
    }
    if (!in_number) {
      p.prefix = literal;
      in_number = true;
    }
    literal.clear();  // text between placeholders is dropped
    switch (c) {
      case '0':
      case '#':
        p.has_digits = true;
        if (after_point) {
          ++fraction_places;
          if (c == '0') p.fraction_min = fraction_places;
        } else {
          ++p.integer_places;
          if (c == '0') seen_zero = true;
          // integer_min counts the integer placeholders from the first '0' on. "#,##0.00" gives
          // integer_min 1, fraction_min 2, fraction_max 2 and grouping; "0.0#" gives fraction_min
          // 1 and fraction_max 2.
          if (seen_zero) ++integer_places_after_first_zero;
        }
        break;
      case '.':
        after_point = true;
        break;
      case ',':
        // A ',' after the point neither groups digits nor appears in the output.
        if (!after_point) p.grouping = true;
        break;
    }
  }
  if (in_number) {
    p.suffix = literal;
  } else {
    // A picture with no placeholders is all prefix, and Render prints it as it stands.
    p.prefix = literal;
  }
  p.integer_min = integer_places_after_first_zero;
  p.fraction_max = fraction_places;
  return p;
}

std::string Group(const std::string& digits, const std::string& separator) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A separator goes before each group of three digits counted from the right: "1234567" with
    // "." gives "1.234.567".
    if (i > 0 && (n - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

std::string Render(const Picture& p, Decimal d, bool with_sign, int exponent = 0) {
  if (!p.has_digits) return p.prefix + p.suffix;
  const TFormatSettings& fs = FormatSettings();
  std::string integer = IntegerDigits(d, p.integer_min);
  std::string fraction = FractionDigits(d);
  // The fraction is padded to fraction_max, then its trailing zeros are trimmed back to
  // fraction_min. It is never cut, so callers round first. With "0.0#", 2.5 prints "2,5" and 2
  // prints "2,0".
  if (static_cast<int>(fraction.size()) < p.fraction_max) fraction.append(p.fraction_max - fraction.size(), '0');
  size_t keep = fraction.size();
  while (static_cast<int>(keep) > p.fraction_min && fraction[keep - 1] == '0') --keep;
  fraction.resize(keep);
  if (p.grouping) integer = Group(integer, fs.ThousandSeparator);
  // The platform writes the sign before everything, literal prefix included.
  std::string out = with_sign && d.negative ? "-" : "";
  out += p.prefix;
  out += integer;
  if (!fraction.empty()) out += fs.DecimalSeparator + fraction;
  if (p.scientific) {
    out += p.exponent_letter;
    // A negative exponent always gets its '-'; '+' appears only when the picture's letter was
    // followed by '+'.
    if (exponent < 0) {
      out += '-';
    } else if (p.exponent_sign_always) {
      out += '+';
    }
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (static_cast<int>(digits.size()) < p.exponent_digits) digits.insert(0, p.exponent_digits - digits.size(), '0');
    out += digits;
  }
  out += p.suffix;
  return out;
}

// The mantissa rounded to the picture's significant digits and shifted to
// its integer places; the exponent makes up the difference.
std::string RenderScientific(const Picture& p, Decimal d, bool with_sign) {
  // The significant digits are the integer places plus the fraction places, at least 1. For
  // "0.00E+00" with 1234.5, significant is 3 and digits "12345" (exponent 4) round to "123". The
  // written exponent is 4-1 = 3, and the mantissa moves to one integer digit, giving "1,23E+03".
  // Zero keeps exponent 0.
  const int significant = std::max(1, p.integer_places + p.fraction_max);
  int exponent = 0;
  if (!d.IsZero()) {
    d.RoundToDecimals(significant - d.exponent);
    exponent = d.exponent - p.integer_places;
    d.exponent = p.integer_places;
  }
  return Render(p, d, with_sign, exponent);
}

}  // namespace

namespace {

// A picture text split into its sections and parsed once: reports format
// every row's values with the same few pictures, so the last few are kept
// (per thread, replaced in turn).
struct ParsedPicture {
  std::string text;
  std::vector<std::string> sections;
  std::vector<Picture> pictures;  // by section
};

// The lookup is linear, by text; a slot with no sections is unused, since SplitSections always
// returns at least one. On a miss, slots are overwritten in turn, so a returned reference stays
// valid only until eight more misses on the same thread.
const ParsedPicture& Parsed(const std::string& picture) {
  constexpr size_t kKept = 8;
  thread_local ParsedPicture kept[kKept];
  thread_local size_t next = 0;
  for (const ParsedPicture& p : kept) {
    if (!p.sections.empty() && p.text == picture) return p;
  }
  ParsedPicture& slot = kept[next];
  next = (next + 1) % kKept;
  slot.text = picture;
  slot.sections = SplitSections(picture);
  slot.pictures.clear();
  for (const std::string& section : slot.sections) slot.pictures.push_back(ParsePicture(section));
  return slot;
}

// A picture of zeros only ("0000", "00000"), as the reports write their codes.
bool IsZeroFill(const std::string& picture) {
  return !picture.empty() && picture.find_first_not_of('0') == std::string::npos;
}

}  // namespace

std::string FormatFloat(const std::string& picture, double value) {
  if (picture.empty()) return FloatToStr(value);
  if (!std::isfinite(value)) return NonFinite(value);
  // A whole number under a picture of zeros: its digits, zero-filled to the
  // picture's length, without the general machinery (codes on every row).
  if (IsZeroFill(picture) && value >= 0 && !std::signbit(value) && value < 1e18 &&
      value == std::floor(value)) {
    // For example, picture "0000" with 42 gives "0042", and a longer number is not cut. Negative
    // values, -0.0, fractions and values from 1e18 up take the general path.
    std::string out = std::to_string(static_cast<int64_t>(value));
    if (out.size() < picture.size()) out.insert(0, picture.size() - out.size(), '0');
    return out;
  }
  const ParsedPicture& parsed = Parsed(picture);
  const std::vector<std::string>& sections = parsed.sections;
  // The second section is used only for negatives and only when it is non-empty. That section is
  // rendered without a sign, so its literals must show it.
  const bool negative_section = value < 0 && sections.size() >= 2 && !sections[1].empty();
  const Picture* p = &parsed.pictures[negative_section ? 1 : 0];
  Decimal d = Decimal::FromDouble(value);
  // Scientific pictures round by significant digits rather than by fraction places, so they branch
  // off before RoundToDecimals.
  if (p->scientific) return RenderScientific(*p, d, !negative_section);
  // Beyond 18 integer digits the platform writes the general form instead.
  if (d.exponent > 18) return FloatToStr(value);
  d.RoundToDecimals(p->fraction_max);
  // The third section is used when the value rounds to zero: with "0.00;(0.00);zero", -0.001
  // rounds to zero and prints "zero".
  if (d.IsZero() && sections.size() >= 3 && !sections[2].empty()) {
    return Render(parsed.pictures[2], d, false);
  }
  if (d.IsZero() && negative_section) {
    // Rounded to zero: no longer a negative number.
    p = &parsed.pictures[0];
  }
  return Render(*p, d, !negative_section);
}

}  // namespace vcl
