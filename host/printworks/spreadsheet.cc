/*
 * Turns a report column's number picture into an Excel number format, reads a printed text back
 * into a typed cell, and writes rows as ';'-separated CSV. ExcelNumberFormat splits a picture with
 * PictureSections and converts each section with ExcelSection; EffectivePicture supplies the
 * kind's default when the column gives none. CsvWriter sends the byte-order mark and the heading
 * line as soon as it is built, then one CRLF-ended line per AddRow. LocaleNumber and CsvTextCell
 * render its cells.
 */
#include "host/printworks/spreadsheet.h"

#include <algorithm>
#include <cmath>

#include "host/vcl/convert.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/format_settings.h"
#include "host/vcl/strings.h"

namespace printworks {
namespace {

// The kind's picture when the column has none ("" for the general form).
std::string DefaultPicture(CellKind kind) {
  // Only money and whole numbers have a default; quantity, text and date get "", the general form.
  switch (kind) {
    case CellKind::kMoney: return "#,##0.00";
    case CellKind::kWholeNumber: return "0";
    default: return "";
  }
}

std::string EffectivePicture(const SheetColumn& column) {
  return column.picture.empty() ? DefaultPicture(column.kind) : column.picture;
}

// One section of a number picture in Excel's syntax. The picture's ','
// (grouping, wherever it stands) becomes one ',' between the first two digit
// placeholders of the integer part, where Excel reads it as grouping (a
// trailing ',' would divide by a thousand there). Characters that Excel gives
// a meaning ('%', '/', letters) are quoted as literal text.
std::string ExcelSection(std::string_view section) {
  // Literal characters gather here so that a run of them becomes one quoted string, flushed before
  // the next format character.
  std::string out;
  std::string literal;
  auto flush_literal = [&] {
    if (literal.empty()) return;
    out += '"' + literal + '"';
    literal.clear();
  };
  bool grouping = false;
  bool in_decimals = false;
  // A position in `out`, not in `section`, so the grouping ',' lands after any literal already
  // written.
  size_t first_integer_digit = std::string::npos;
  int integer_digits = 0;
  for (size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    // A quoted run ends at the same quote character, or at the end when it is never closed; a '"'
    // inside it is dropped so it cannot end Excel's quoted text.
    if (c == '\'' || c == '"') {
      const size_t end = section.find(c, i + 1);
      const size_t stop = end == std::string_view::npos ? section.size() : end;
      for (char q : section.substr(i + 1, stop - i - 1)) {
        if (q != '"') literal += q;
      }
      // The loop's ++i then steps past the closing quote.
      i = stop;
    } else if (c == '0' || c == '#') {
      flush_literal();
      if (!in_decimals) {
        // Digits after '.' or after an exponent are not counted.
        if (first_integer_digit == std::string::npos) first_integer_digit = out.size();
        ++integer_digits;
      }
      out += c;
    } else if (c == '.') {
      flush_literal();
      in_decimals = true;
      out += c;
    } else if (c == ',') {
      // Commas are never copied; at most one is inserted after the loop.
      grouping = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < section.size() &&
               (section[i + 1] == '+' || section[i + 1] == '-')) {
      flush_literal();
      out += 'E';
      out += section[++i];
      // Set so that the exponent's digits do not count as integer digits.
      in_decimals = true;
    } else if (c == ' ' || c == '-' || c == '+' || c == '(' || c == ')' || c == '$') {
      flush_literal();
      out += c;
    } else {
      // Letters, '%', '/' and anything not handled above become quoted literal text.
      literal += c;
    }
  }
  flush_literal();
  // "000,0" gives "0000", and a ',' after its first digit makes "0,000". "0.00," has a single
  // integer digit, so "#," goes before it: "#,0.00".
  if (grouping && first_integer_digit != std::string::npos) {
    if (integer_digits >= 2) {
      out.insert(first_integer_digit + 1, ",");
    } else {
      out.insert(first_integer_digit, "#,");
    }
  }
  return out;
}

// Splits a picture on the ';' that are not inside quotes.
std::vector<std::string_view> PictureSections(std::string_view picture) {
  // An empty picture gives one empty section, and a trailing ';' gives an empty last section. An
  // unclosed quote keeps the rest in one section.
  std::vector<std::string_view> sections;
  char quote = 0;
  size_t start = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    const char c = picture[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      sections.push_back(picture.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(picture.substr(start));
  return sections;
}

// ---------------------------------------------------------------- csv

// Quoted when it holds ';', '"' or a line break.
std::string CsvQuoted(const std::string& text) {
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    // Each '"' is doubled inside the quoted field.
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

class CsvWriter : public SheetWriter {
 public:
  CsvWriter(std::ostream& out, std::vector<SheetColumn> columns)
      : out_(out), columns_(std::move(columns)) {
    // The byte-order mark and the heading line reach the stream at construction, before any row.
    out_ << "\xEF\xBB\xBF";
    std::string line;
    for (size_t c = 0; c < columns_.size(); ++c) {
      if (c > 0) line += ';';
      // Headings are cleaned and quoted but get no formula apostrophe.
      line += CsvQuoted(CleanText(columns_[c].heading));
    }
    out_ << line << "\r\n";
  }

  void AddRow(const SheetRow& row) override {
    std::string line;
    // The loop runs over the columns, so cells past the last column are dropped and missing ones
    // are empty. The row's bold flag plays no part here.
    for (size_t c = 0; c < columns_.size(); ++c) {
      if (c > 0) line += ';';
      if (c < row.cells.size()) line += CellText(columns_[c], row.cells[c]);
    }
    out_ << line << "\r\n";
  }

  void Finish() override { out_.flush(); }

 private:
  static std::string CellText(const SheetColumn& column, const SheetCell& cell) {
    switch (cell.type) {
      case SheetCell::Type::kEmpty: return "";
      case SheetCell::Type::kNumber:
        // NaN and infinities become an empty field.
        return std::isfinite(cell.number) ? LocaleNumber(column, cell.number) : "";
      case SheetCell::Type::kDate: return vcl::DateToStr(cell.number);
      case SheetCell::Type::kText: return CsvTextCell(cell.text);
    }
    return "";
  }

  std::ostream& out_;
  std::vector<SheetColumn> columns_;
};

}  // namespace

std::string LocaleNumber(const SheetColumn& column, double value) {
  const std::string picture = EffectivePicture(column);
  // For a quantity without a picture, FloatToStr gives the shortest form, as in "2,5", while a
  // picture fixes the digits: 1234567.891 with "#,##0.00" gives "1.234.567,89".
  return picture.empty() ? vcl::FloatToStr(value) : vcl::FormatFloat(picture, value);
}

std::string CleanText(std::string_view text) {
  std::string valid = vcl::ToValidUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    // Only a '\r' directly before '\n' is dropped. A lone '\r' stays, and CsvQuoted then quotes
    // the cell.
    if (valid[i] == '\r' && i + 1 < valid.size() && valid[i + 1] == '\n') continue;
    out += valid[i];
  }
  return out;
}

std::string CsvTextCell(std::string_view text) {
  std::string clean = CleanText(text);
  // A single character is left alone, so a lone "-" stays a dash, while "-1+2" becomes "'-1+2".
  if (clean.size() > 1 && (clean[0] == '=' || clean[0] == '+' || clean[0] == '-' || clean[0] == '@')) {
    clean.insert(0, 1, '\'');
  }
  return CsvQuoted(clean);
}

SheetCell CellFromPrintedText(const SheetColumn& column, const std::string& text) {
  // Trimming is only for reading the value; Text results keep the text exactly as printed.
  const std::string trimmed = vcl::Trim(text);
  if (trimmed.empty()) return SheetCell::Empty();
  switch (column.kind) {
    case CellKind::kText:
      return SheetCell::Text(text);
    case CellKind::kDate: {
      vcl::TDateTime date = 0;
      return vcl::TryStrToDate(trimmed, date) ? SheetCell::Date(date) : SheetCell::Text(text);
    }
    default: {
      // Thousands separators are dropped only where they group digits by
      // three, so that "1.5" in a comma-decimal locale is not read as 15.
      const std::string& thousands = vcl::FormatSettings().ThousandSeparator;
      const std::string& decimal = vcl::FormatSettings().DecimalSeparator;
      std::string plain = trimmed;
      // When there is no decimal separator, `decimal_at` is npos and `integer` is the whole text.
      const size_t decimal_at = plain.find(decimal);
      std::string integer = plain.substr(0, decimal_at);
      if (!thousands.empty() && integer.find(thousands) != std::string::npos) {
        const std::vector<std::string> groups = vcl::Split(integer, thousands);
        // Only the groups after the first must have three digits. "1.234.567,89" splits into "1",
        // "234", "567", which rejoin as "1234567,89" before being read, but "1.5" has a one-digit
        // group and stays a text.
        for (size_t g = 1; g < groups.size(); ++g) {
          if (groups[g].size() != 3) return SheetCell::Text(text);
        }
        integer.clear();
        for (const std::string& group : groups) integer += group;
        plain = integer + (decimal_at == std::string::npos ? "" : plain.substr(decimal_at));
      }
      double value = 0;
      // An overflowing or infinite reading stays a text.
      return vcl::TryStrToFloat(plain, value) && std::isfinite(value) ? SheetCell::Number(value)
                                                                     : SheetCell::Text(text);
    }
  }
  return SheetCell::Text(text);
}

std::string ExcelNumberFormat(const SheetColumn& column) {
  // Dates ignore any picture.
  if (column.kind == CellKind::kDate) return "dd/mm/yyyy";
  // A text column with a picture still has that picture converted.
  if (column.kind == CellKind::kText && column.picture.empty()) return "";
  const std::string picture = EffectivePicture(column);
  // Quantities without a picture get "", Excel's general form.
  if (picture.empty()) return "";
  std::string out;
  const std::vector<std::string_view> sections = PictureSections(picture);
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) out += ';';
    out += ExcelSection(sections[i]);
  }
  return out;
}

std::unique_ptr<SheetWriter> MakeCsvWriter(std::ostream& out, std::vector<SheetColumn> columns) {
  return std::make_unique<CsvWriter>(out, std::move(columns));
}

}  // namespace printworks
