/*
 * Runs report queries on a connection and builds SQL text for them. ExecutarSQL hands the query to
 * the given or default connection, and PegarValorCampo reads one value through it. ValorParaSQL
 * writes a variant as a literal, choosing its form by the variant's alternative and the optional
 * field type. FilterInterval parses a selection text into inclusive intervals, BuildCondition
 * turns them into one parenthesized OR, and the Acrescentar functions append that to a query.
 */
#include "host/dataworks/sql.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "host/vcl/convert.h"
#include "host/vcl/datetime.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/strings.h"

namespace dataworks {

// ---- Running queries ----

std::unique_ptr<TnClientDataSet> ExecutarSQL(const std::string& sql,
                                             const vcl::VariantArray& values, bool, bool, int,
                                             const std::string&, TnConnection* connection, bool) {
  // A null connection falls back to the default one; the flags and index names are never read.
  TnConnection* target = connection ? connection : DefaultConnection();
  if (!target) {
    throw vcl::Exception("Não há conexão com o banco de dados para executar a consulta");
  }
  return target->Query(sql, values);
}

// Leaves the variable null, so a second call, or one on a variable never filled, does nothing.
void DestruirSQL(std::unique_ptr<TnClientDataSet>& data_set) { data_set.reset(); }

vcl::Variant TnDMSQLDataSet::PegarValorCampo(const std::string& table, const std::string& column,
                                             const std::string& condition) {
  // Firebird's 'first 1' limits the reply to one row; table, column and condition are spliced in
  // as SQL text.
  std::string sql = "select first 1 " + column + " from " + table;
  if (!vcl::Trim(condition).empty()) sql += " where " + condition;
  std::unique_ptr<TnClientDataSet> data_set = ExecutarSQL(sql, {});
  // No matching row gives Null; otherwise the only selected column is read.
  if (data_set->IsEmpty()) return vcl::Null{};
  return data_set->Fields(0).AsVariant();
}

TnDMSQLDataSet& nDMSQLDataSet() {
  // Built on the first call and shared by every later caller.
  static TnDMSQLDataSet module;
  return module;
}

// ---- SQL literals ----

namespace {

// Doubles each inner quote, so it's becomes 'it''s'; nothing else is escaped.
std::string QuotedText(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::string FloatLiteral(double value) {
  // NaN and infinities have no SQL literal.
  if (!std::isfinite(value)) throw vcl::EConvertError("Valor numérico inválido para SQL");
  char buffer[64];
  // Gives the shortest text that reads back as the same double, with a point whatever the locale:
  // 0.1 gives 0.1 and 1e300 gives 1e+300.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string DateLiteral(vcl::TDateTime value) {
  int year, month, day;
  vcl::DecodeDate(value, year, month, day);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "'%04d-%02d-%02d'", year, month, day);
  return buffer;
}

std::string TimestampLiteral(vcl::TDateTime value) {
  int hour, minute, second, millisecond;
  vcl::DecodeTime(value, hour, minute, second, millisecond);
  // A value at exactly midnight, to the millisecond, is written as a plain date literal.
  if (hour == 0 && minute == 0 && second == 0 && millisecond == 0) return DateLiteral(value);
  int year, month, day;
  vcl::DecodeDate(value, year, month, day);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "'%04d-%02d-%02d %02d:%02d:%02d.%03d'", year, month, day,
                hour, minute, second, millisecond);
  return buffer;
}

bool IsIntegerType(vcl::TFieldType type) {
  return type == vcl::TFieldType::ftSmallint || type == vcl::TFieldType::ftInteger ||
         type == vcl::TFieldType::ftLargeint;
}

// A text converted as the field type asks; quoted when the type is textual
// or not given.
std::string TextLiteral(const std::string& text, std::optional<vcl::TFieldType> type) {
  if (!type) return QuotedText(text);
  // Integer texts are parsed and rewritten, so only the number reaches the SQL; a text that is not
  // an integer raises from StrToInt64.
  if (IsIntegerType(*type)) return std::to_string(vcl::StrToInt64(text));
  switch (*type) {
    case vcl::TFieldType::ftFloat:
    case vcl::TFieldType::ftCurrency:
      return FloatLiteral(vcl::StrToFloat(text));
    // Date-time texts also go through StrToDate, so their literal holds the date only.
    case vcl::TFieldType::ftDate:
    case vcl::TFieldType::ftDateTime:
      return DateLiteral(vcl::StrToDate(text));
    case vcl::TFieldType::ftBoolean:
      return vcl::StrToBool(text) ? "TRUE" : "FALSE";
    default:
      return QuotedText(text);
  }
}

}  // namespace

std::string ValorParaSQL(const vcl::Variant& value, std::optional<vcl::TFieldType> type) {
  const bool as_date = type == vcl::TFieldType::ftDate;
  return std::visit(
      [&](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, vcl::Null>) {
          return "NULL";
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return std::to_string(v);
        } else if constexpr (std::is_same_v<T, double>) {
          // A double counts as a date-time only when the type is ftDate or ftDateTime; otherwise
          // it is a number.
          if (as_date) return DateLiteral(v);
          if (type == vcl::TFieldType::ftDateTime) return TimestampLiteral(v);
          return FloatLiteral(v);
        } else if constexpr (std::is_same_v<T, vcl::DateTimeValue>) {
          // Only ftDate makes a date-time value a date literal; any other type, or none, gives a
          // timestamp, which still drops to a date at midnight.
          return as_date ? DateLiteral(v.value) : TimestampLiteral(v.value);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return TextLiteral(v, type);
        } else {
          return v ? "TRUE" : "FALSE";
        }
      },
      value);
}

// ---- Interval filters ----

namespace {

// Bounds are inclusive, and ParseItem keeps low at most high.
struct Interval {
  int64_t low;
  int64_t high;
};

// Marked noreturn, so a parser can call it after a failed check without a return after it.
[[noreturn]] void RefuseSelection(const std::string& why) {
  throw vcl::Exception("Seleção inválida: " + why);
}

bool IsSeparator(char c) { return c == ';' || c == ','; }

// A whole number of digits only; refuses anything else, and numbers beyond
// the 64-bit range.
int64_t ParseWholeNumber(const std::string& digits, const std::string& item) {
  if (digits.empty()) RefuseSelection("'" + item + "' não é um número nem um intervalo");
  for (char c : digits) {
    // The digits are checked before from_chars, which would accept a leading minus for a signed
    // type.
    if (c < '0' || c > '9') RefuseSelection("'" + item + "' não é um número nem um intervalo");
  }
  int64_t value = 0;
  auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Only overflow can fail here: 9223372036854775808, one past the int64 maximum, is refused.
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
    RefuseSelection("o número '" + digits + "' é grande demais");
  }
  return value;
}

Interval ParseItem(const std::string& item) {
  // Only the first dash splits: '1-2-3' fails on its high side '2-3', and '-5' fails on its empty
  // low side.
  size_t dash = item.find('-');
  if (dash == std::string::npos) {
    int64_t value = ParseWholeNumber(item, item);
    return {value, value};
  }
  int64_t low = ParseWholeNumber(vcl::Trim(item.substr(0, dash)), item);
  int64_t high = ParseWholeNumber(vcl::Trim(item.substr(dash + 1)), item);
  if (low > high) RefuseSelection("o intervalo '" + item + "' começa depois de terminar");
  return {low, high};
}

std::vector<Interval> ParseSelection(const std::string& text) {
  std::string body = vcl::Trim(text);
  std::vector<Interval> intervals;
  if (body.empty()) return intervals;
  // One separator at the end is tolerated ("1;2;").
  if (IsSeparator(body.back())) {
    body = vcl::Trim(body.substr(0, body.size() - 1));
    if (body.empty()) RefuseSelection("item vazio em '" + text + "'");
  }
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < body.size() && !IsSeparator(body[end])) ++end;
    std::string item = vcl::Trim(body.substr(start, end - start));
    // A doubled separator, a leading one or a second trailing one leaves an empty item: '1;;'
    // keeps '1;' after the first is dropped, then finds an empty item.
    if (item.empty()) RefuseSelection("item vazio em '" + text + "'");
    intervals.push_back(ParseItem(item));
    if (end == body.size()) break;
    start = end + 1;
  }
  return intervals;
}

// The engine takes at most 1500 values in one IN list.
constexpr size_t kMaxInList = 1500;

// '1-5; 8 ;10' gives (col IN (8, 10) OR col BETWEEN 1 AND 5): singles come first whatever their
// order in the text, and duplicates are kept.
std::string BuildCondition(const std::string& column, const std::vector<Interval>& intervals) {
  std::vector<int64_t> singles;
  std::vector<std::string> terms;
  for (const Interval& interval : intervals) {
    if (interval.low == interval.high) singles.push_back(interval.low);
  }
  for (size_t at = 0; at < singles.size(); at += kMaxInList) {
    size_t count = std::min(kMaxInList, singles.size() - at);
    // A one-value chunk is written as an equality: 3001 singles give two IN lists of 1500 and one
    // '=' term.
    if (count == 1) {
      terms.push_back(column + " = " + std::to_string(singles[at]));
      continue;
    }
    std::string list;
    for (size_t k = at; k < at + count; ++k) {
      if (!list.empty()) list += ", ";
      list += std::to_string(singles[k]);
    }
    terms.push_back(column + " IN (" + list + ")");
  }
  for (const Interval& interval : intervals) {
    if (interval.low == interval.high) continue;
    terms.push_back(column + " BETWEEN " + std::to_string(interval.low) + " AND " +
                    std::to_string(interval.high));
  }
  std::string condition = "(";
  for (size_t k = 0; k < terms.size(); ++k) {
    if (k > 0) condition += " OR ";
    condition += terms[k];
  }
  return condition + ")";
}

}  // namespace

std::string FilterInterval(const std::string& column, const std::string& text,
                           TnpqTypeInclusionExV kind, bool with_and, int) {
  std::vector<Interval> intervals = ParseSelection(text);
  if (intervals.empty()) return "";
  std::string condition = BuildCondition(column, intervals);
  // NOT covers the whole parenthesized OR.
  if (kind == TnpqTypeInclusionExV::tieExcluir) condition = "NOT " + condition;
  return with_and ? " AND " + condition : condition;
}

std::string FilterInterval(const std::string& column, const std::string& text,
                           TnpqTypeInclusionExV kind, bool with_and, int n, int) {
  // The extra argument is dropped.
  return FilterInterval(column, text, kind, with_and, n);
}

void AcrescentarFiltroIntervalo(std::string& sql, const std::string& column,
                                const std::string& text) {
  if (vcl::Trim(text).empty()) return;
  sql += FilterInterval(column, text, TnpqTypeInclusionExV::tieIncluir, true, 0);
}

void AcrescentarFiltroIntervalo(std::string& sql, const std::string& column,
                                const std::string& text, int n, int m) {
  if (vcl::Trim(text).empty()) return;
  sql += FilterInterval(column, text, TnpqTypeInclusionExV::tieIncluir, true, n, m);
}

void AcrescentarFiltroIntervaloOuNenhum(std::string& sql, const std::string& column,
                                        const std::string& text) {
  if (vcl::Trim(text).empty()) return;
  // The bare condition is wrapped here: '1;2' on column C gives ' and (((C IN (1, 2))) or (C =
  // 0))'.
  sql += " and ((" + FilterInterval(column, text, TnpqTypeInclusionExV::tieIncluir, false, 3, -1) +
         ") or (" + column + " = 0))";
}

}  // namespace dataworks
