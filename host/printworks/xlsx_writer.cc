// The xlsx rendering's writer, through libxlsxwriter. It is built as a
// module of its own, loaded only when a spreadsheet is asked for (see
// optional_renderings.h), so that other runs do not load the library.
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "host/printworks/lines.h"
#include "host/printworks/optional_renderings.h"
#include "host/printworks/spreadsheet.h"
#include "host/vcl/convert.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/strings.h"
#include "host/vcl/utf8.h"

namespace printworks {
namespace {

// Rows per sheet, heading included: AddRow refuses once next_row_ reaches it, so at most 1048575
// report rows fit.
constexpr lxw_row_t kMaxRows = 1048576;
// WriteText cuts each text to this many code points.
constexpr size_t kMaxTextLength = 32767;  // characters per cell
// Widen starts every column here and only grows it, up to kMaxWidth, at two more than the longest
// line: 3 characters stay at 6, 30 give 32.
constexpr double kMinWidth = 6;
constexpr double kMaxWidth = 60;
// Excel counts day 60 as 29 February 1900, a day that did not exist; serial
// numbers agree with the runtime's dates from 1 March 1900 on.
constexpr double kFirstExcelDate = 61;

// A temporary file, removed when this goes out of scope.
class TempFile {
 public:
  // Uses TMPDIR when it is set and not empty, else /tmp; mkstemp creates the file, and its
  // descriptor is closed because libxlsxwriter opens the file by its path.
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
  // count grows by one per code point, replaced ones included, and stops at LXW_SHEETNAME_MAX;
  // multibyte characters are copied whole from start to i.
  for (size_t i = 0; i < valid.size() && count < LXW_SHEETNAME_MAX; ++count) {
    const size_t start = i;
    const char32_t c = vcl::NextCharacter(valid, &i);
    if (c < ' ' || (c < 0x80 && std::string_view("[]:*?/\\").find(static_cast<char>(c)) != std::string_view::npos)) {
      name += ' ';
    } else {
      name.append(valid, start, i - start);
    }
  }
  // Trimming comes after the cut, so the name can end up shorter than the limit.
  name = vcl::Trim(name);
  while (!name.empty() && name.front() == '\'') name.erase(0, 1);
  while (!name.empty() && name.back() == '\'') name.pop_back();
  // A title of "[]" becomes two spaces, trims to nothing and gets this name.
  return name.empty() ? "Planilha" : name;
}

// The text cut to `limit` code points.
std::string CutText(const std::string& text, size_t limit) {
  size_t i = 0;
  // i stops at the byte after the limit-th code point, so no UTF-8 sequence is split.
  for (size_t count = 0; i < text.size() && count < limit; ++count) vcl::NextCharacter(text, &i);
  return text.substr(0, i);
}

// Streams rows into a one-sheet workbook in a temporary file and copies that file to the output in
// Finish: the constructor writes the heading row, AddRow writes one row per call, then Finish runs
// once.
class XlsxWriter : public SheetWriter {
 public:
  XlsxWriter(std::ostream& out, std::vector<SheetColumn> columns, const std::string& title)
      : out_(out), columns_(std::move(columns)), widths_(columns_.size(), kMinWidth) {
    lxw_workbook_options options = {};
    // Constant-memory mode flushes each row once a later one starts, so rows must come in order;
    // next_row_ only grows.
    options.constant_memory = LXW_TRUE;
    workbook_.reset(workbook_new_opt(file_.path().c_str(), &options));
    if (workbook_ == nullptr) throw vcl::Exception("Não foi possível criar a planilha");
    sheet_ = workbook_add_worksheet(workbook_.get(), SheetName(title).c_str());
    heading_format_ = workbook_add_format(workbook_.get());
    format_set_bold(heading_format_);
    bold_format_ = workbook_add_format(workbook_.get());
    format_set_bold(bold_format_);
    // Formats are indexed by bold; a column without a number format gets no format in plain rows
    // and bold_format_ in bold ones.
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
    // The heading row stays in view while the sheet scrolls.
    worksheet_freeze_panes(sheet_, 1, 0);
  }

  void AddRow(const SheetRow& row) override {
    if (next_row_ >= kMaxRows) {
      throw vcl::Exception("O relatório passa do limite de 1.048.576 linhas de uma planilha xlsx");
    }
    // Extra cells are ignored; a short row leaves its last columns blank.
    for (size_t c = 0; c < columns_.size() && c < row.cells.size(); ++c) {
      WriteCell(next_row_, c, row.cells[c], row.bold);
    }
    ++next_row_;
  }

  void Finish() override {
    for (size_t c = 0; c < columns_.size(); ++c) {
      worksheet_set_column(sheet_, Col(c), Col(c), widths_[c], nullptr);
    }
    // Released first because workbook_close frees the workbook, which the deleter would otherwise
    // close again; closing writes the xlsx into the temporary file.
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
        // NaN and infinities leave the cell blank.
        if (!std::isfinite(cell.number)) return;
        Check(worksheet_write_number(sheet_, r, Col(c), cell.number, column_format_[bold][c]));
        Widen(c, LocaleNumber(column, cell.number));
        return;
      case SheetCell::Type::kDate:
        // floor drops the time of day, so serial 45000.75 is written as 45000 and shown as
        // dd/mm/yyyy; serials below 61, such as 60.5, go out as DateToStr text.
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
    // Utf8Length counts code points: lines abc and longer text give 11, hence a width of 13.
    ForEachLine(text, [&longest](std::string_view line) {
      longest = std::max(longest, vcl::Utf8Length(line));
    });
    // The current width is the lower bound, so a column never narrows, and it never passes
    // kMaxWidth, as clamp requires.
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
  // Row 0 holds the headings.
  lxw_row_t next_row_ = 1;
};

}  // namespace
}  // namespace printworks

printworks::SheetWriter* AgencyXlsxWriter(std::ostream& out,
                                          std::vector<printworks::SheetColumn> columns,
                                          const std::string& title) {
  // Raises vcl::Exception when the temporary file or workbook cannot be made; the caller gets the
  // only pointer to the new writer.
  return new printworks::XlsxWriter(out, std::move(columns), title);
}
