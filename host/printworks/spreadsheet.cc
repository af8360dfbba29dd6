#include "host/printworks/spreadsheet.h"

#ifndef AGENCY_NO_XLSX
#include <xlsxwriter.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "host/vcl/convert.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/format_settings.h"
#include "host/vcl/strings.h"

namespace printworks {
namespace {

// The kind's picture when the column has none ("" for the general form).
std::string DefaultPicture(CellKind kind) {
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
  std::string out;
  std::string literal;
  auto flush_literal = [&] {
    if (literal.empty()) return;
    out += '"' + literal + '"';
    literal.clear();
  };
  bool grouping = false;
  bool in_decimals = false;
  size_t first_integer_digit = std::string::npos;
  int integer_digits = 0;
  for (size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (c == '\'' || c == '"') {
      const size_t end = section.find(c, i + 1);
      const size_t stop = end == std::string_view::npos ? section.size() : end;
      for (char q : section.substr(i + 1, stop - i - 1)) {
        if (q != '"') literal += q;
      }
      i = stop;
    } else if (c == '0' || c == '#') {
      flush_literal();
      if (!in_decimals) {
        if (first_integer_digit == std::string::npos) first_integer_digit = out.size();
        ++integer_digits;
      }
      out += c;
    } else if (c == '.') {
      flush_literal();
      in_decimals = true;
      out += c;
    } else if (c == ',') {
      grouping = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < section.size() &&
               (section[i + 1] == '+' || section[i + 1] == '-')) {
      flush_literal();
      out += 'E';
      out += section[++i];
      in_decimals = true;
    } else if (c == ' ' || c == '-' || c == '+' || c == '(' || c == ')' || c == '$') {
      flush_literal();
      out += c;
    } else {
      literal += c;
    }
  }
  flush_literal();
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

// A text in the number form of the host's locale, as the report would print it.
std::string LocaleNumber(const SheetColumn& column, double value) {
  const std::string picture = EffectivePicture(column);
  return picture.empty() ? vcl::FloatToStr(value) : vcl::FormatFloat(picture, value);
}

// Text as it can be stored: valid UTF-8, CRLF as LF.
std::string CleanText(std::string_view text) {
  std::string valid = vcl::ToValidUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    if (valid[i] == '\r' && i + 1 < valid.size() && valid[i + 1] == '\n') continue;
    out += valid[i];
  }
  return out;
}

// ---------------------------------------------------------------- csv

class CsvWriter : public SheetWriter {
 public:
  CsvWriter(std::ostream& out, std::vector<SheetColumn> columns)
      : out_(out), columns_(std::move(columns)) {
    out_ << "\xEF\xBB\xBF";
    std::string line;
    for (size_t c = 0; c < columns_.size(); ++c) {
      if (c > 0) line += ';';
      line += Quoted(CleanText(columns_[c].heading));
    }
    out_ << line << "\r\n";
  }

  void AddRow(const SheetRow& row) override {
    std::string line;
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
        return std::isfinite(cell.number) ? LocaleNumber(column, cell.number) : "";
      case SheetCell::Type::kDate: return vcl::DateToStr(cell.number);
      case SheetCell::Type::kText: return Quoted(GuardFormula(CleanText(cell.text)));
    }
    return "";
  }

  // A text that a spreadsheet would take for a formula ("=HYPERLINK(...)",
  // "+55 11 ...", "@SUM(...)") gets a leading apostrophe, which makes it
  // plain text there.
  static std::string GuardFormula(std::string text) {
    if (text.size() > 1 && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) {
      return "'" + text;
    }
    return text;
  }

  static std::string Quoted(const std::string& text) {
    if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
      if (c == '"') out += '"';
      out += c;
    }
    return out + '"';
  }

  std::ostream& out_;
  std::vector<SheetColumn> columns_;
};

// ---------------------------------------------------------------- xlsx
#ifndef AGENCY_NO_XLSX

constexpr lxw_row_t kMaxRows = 1048576;
constexpr size_t kMaxTextLength = 32767;  // characters per cell
constexpr double kMinWidth = 6;
constexpr double kMaxWidth = 60;
// Excel counts day 60 as 29 February 1900, a day that did not exist; serial
// numbers agree with the runtime's dates from 1 March 1900 on.
constexpr double kFirstExcelDate = 61;

// A temporary file, removed when this goes out of scope.
class TempFile {
 public:
  TempFile() {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/planilha-XXXXXX";
    const int fd = mkstemp(path_.data());
    if (fd < 0) throw vcl::Exception("Não foi possível criar o arquivo temporário da planilha");
    close(fd);
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A sheet name as the format allows it: at most 31 characters, none of []:*?/\.
std::string SheetName(const std::string& title) {
  std::string name;
  size_t count = 0;
  const std::string valid = vcl::ToValidUtf8(title);
  for (size_t i = 0; i < valid.size() && count < LXW_SHEETNAME_MAX;) {
    size_t len = 1;
    const unsigned char lead = static_cast<unsigned char>(valid[i]);
    if (lead >= 0xF0) len = 4; else if (lead >= 0xE0) len = 3; else if (lead >= 0xC0) len = 2;
    const char c = valid[i];
    if (len == 1 && (std::string_view("[]:*?/\\").find(c) != std::string_view::npos || c < ' ')) {
      name += ' ';
    } else {
      name.append(valid, i, len);
    }
    i += len;
    ++count;
  }
  name = vcl::Trim(name);
  while (!name.empty() && name.front() == '\'') name.erase(0, 1);
  while (!name.empty() && name.back() == '\'') name.pop_back();
  return name.empty() ? "Planilha" : name;
}

// The text cut to `limit` code points.
std::string CutText(const std::string& text, size_t limit) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) {
      return text.substr(0, i);
    }
  }
  return text;
}

class XlsxWriter : public SheetWriter {
 public:
  XlsxWriter(std::ostream& out, std::vector<SheetColumn> columns, const std::string& title)
      : out_(out), columns_(std::move(columns)), widths_(columns_.size(), kMinWidth) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    workbook_.reset(workbook_new_opt(file_.path().c_str(), &options));
    if (workbook_ == nullptr) throw vcl::Exception("Não foi possível criar a planilha");
    sheet_ = workbook_add_worksheet(workbook_.get(), SheetName(title).c_str());
    heading_format_ = workbook_add_format(workbook_.get());
    format_set_bold(heading_format_);
    bold_format_ = workbook_add_format(workbook_.get());
    format_set_bold(bold_format_);
    for (bool bold : {false, true}) {
      date_format_[bold] = NumberFormat("dd/mm/yyyy", bold);
      for (const SheetColumn& column : columns_) {
        const std::string format = ExcelNumberFormat(column);
        column_format_[bold].push_back(format.empty() ? (bold ? bold_format_ : nullptr)
                                                      : NumberFormat(format, bold));
      }
    }
    for (size_t c = 0; c < columns_.size(); ++c) {
      const std::string heading = CleanText(columns_[c].heading);
      Check(worksheet_write_string(sheet_, 0, Col(c), heading.c_str(), heading_format_));
      Widen(c, heading);
    }
    worksheet_freeze_panes(sheet_, 1, 0);
  }

  void AddRow(const SheetRow& row) override {
    if (next_row_ >= kMaxRows) {
      throw vcl::Exception("O relatório passa do limite de 1.048.576 linhas de uma planilha xlsx");
    }
    for (size_t c = 0; c < columns_.size() && c < row.cells.size(); ++c) {
      WriteCell(next_row_, c, row.cells[c], row.bold);
    }
    ++next_row_;
  }

  void Finish() override {
    for (size_t c = 0; c < columns_.size(); ++c) {
      worksheet_set_column(sheet_, Col(c), Col(c), widths_[c], nullptr);
    }
    Check(workbook_close(workbook_.release()));
    std::ifstream in(file_.path(), std::ios::binary);
    out_ << in.rdbuf();
    out_.flush();
    if (!in || !out_) throw vcl::Exception("Não foi possível gravar a planilha");
  }

 private:
  static lxw_col_t Col(size_t c) { return static_cast<lxw_col_t>(c); }

  lxw_format* NumberFormat(const std::string& format, bool bold) {
    lxw_format* f = workbook_add_format(workbook_.get());
    format_set_num_format(f, format.c_str());
    if (bold) format_set_bold(f);
    return f;
  }

  void WriteCell(lxw_row_t r, size_t c, const SheetCell& cell, bool bold) {
    const SheetColumn& column = columns_[c];
    switch (cell.type) {
      case SheetCell::Type::kEmpty:
        return;
      case SheetCell::Type::kNumber:
        if (!std::isfinite(cell.number)) return;
        Check(worksheet_write_number(sheet_, r, Col(c), cell.number, column_format_[bold][c]));
        Widen(c, LocaleNumber(column, cell.number));
        return;
      case SheetCell::Type::kDate:
        if (cell.number >= kFirstExcelDate) {
          Check(worksheet_write_number(sheet_, r, Col(c), std::floor(cell.number),
                                       date_format_[bold]));
          Widen(c, "00/00/0000");
        } else {
          WriteText(r, c, vcl::DateToStr(cell.number), bold);
        }
        return;
      case SheetCell::Type::kText:
        WriteText(r, c, cell.text, bold);
        return;
    }
  }

  void WriteText(lxw_row_t r, size_t c, const std::string& text, bool bold) {
    const std::string clean = CutText(CleanText(text), kMaxTextLength);
    Check(worksheet_write_string(sheet_, r, Col(c), clean.c_str(), bold ? bold_format_ : nullptr));
    Widen(c, clean);
  }

  // Fits the column to its longest line (bold text is a little wider).
  void Widen(size_t c, std::string_view text) {
    size_t longest = 0;
    for (const std::string& line : vcl::Split(text, "\n")) {
      longest = std::max(longest, vcl::Utf8Length(line));
    }
    widths_[c] = std::clamp(static_cast<double>(longest) + 2, widths_[c], kMaxWidth);
  }

  static void Check(lxw_error error) {
    if (error != LXW_NO_ERROR) {
      throw vcl::Exception(std::string("Não foi possível gravar a planilha: ") + lxw_strerror(error));
    }
  }

  std::ostream& out_;
  std::vector<SheetColumn> columns_;
  std::vector<double> widths_;
  // Declared after the file: a workbook never finished (an error on the way)
  // is closed into the temporary file before the file is removed.
  TempFile file_;
  struct CloseWorkbook {
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
  };
  std::unique_ptr<lxw_workbook, CloseWorkbook> workbook_;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* heading_format_ = nullptr;
  lxw_format* bold_format_ = nullptr;
  lxw_format* date_format_[2] = {};
  std::vector<lxw_format*> column_format_[2];
  lxw_row_t next_row_ = 1;
};
#endif  // AGENCY_NO_XLSX

}  // namespace

SheetCell CellFromPrintedText(const SheetColumn& column, const std::string& text) {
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
      const size_t decimal_at = plain.find(decimal);
      std::string integer = plain.substr(0, decimal_at);
      if (!thousands.empty() && integer.find(thousands) != std::string::npos) {
        const std::vector<std::string> groups = vcl::Split(integer, thousands);
        for (size_t g = 1; g < groups.size(); ++g) {
          if (groups[g].size() != 3) return SheetCell::Text(text);
        }
        integer.clear();
        for (const std::string& group : groups) integer += group;
        plain = integer + (decimal_at == std::string::npos ? "" : plain.substr(decimal_at));
      }
      double value = 0;
      return vcl::TryStrToFloat(plain, value) && std::isfinite(value) ? SheetCell::Number(value)
                                                                     : SheetCell::Text(text);
    }
  }
  return SheetCell::Text(text);
}

std::string ExcelNumberFormat(const SheetColumn& column) {
  if (column.kind == CellKind::kDate) return "dd/mm/yyyy";
  if (column.kind == CellKind::kText && column.picture.empty()) return "";
  const std::string picture = EffectivePicture(column);
  if (picture.empty()) return "";
  std::string out;
  const std::vector<std::string_view> sections = PictureSections(picture);
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) out += ';';
    out += ExcelSection(sections[i]);
  }
  return out;
}

std::unique_ptr<SheetWriter> MakeXlsxWriter(std::ostream& out, std::vector<SheetColumn> columns,
                                            const std::string& title) {
#ifdef AGENCY_NO_XLSX
  throw vcl::Exception("Esta versão do programa não grava planilhas xlsx");
#else
  return std::make_unique<XlsxWriter>(out, std::move(columns), title);
#endif
}

std::unique_ptr<SheetWriter> MakeCsvWriter(std::ostream& out, std::vector<SheetColumn> columns) {
  return std::make_unique<CsvWriter>(out, std::move(columns));
}

}  // namespace printworks
