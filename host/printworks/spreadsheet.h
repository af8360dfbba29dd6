// Spreadsheets of a printed report: one sheet, a heading row, then one row per
// printed line, with typed cells.
//
//   xlsx: headings in bold, the heading row frozen, numbers stored as numbers
//         with the column's number picture as the cell format, dates as dates
//         (dd/mm/yyyy), widths fitted to the content.
//   csv:  UTF-8 (with a byte-order mark, so that spreadsheets on Windows read
//         the accents right), ';' between cells, CRLF line ends, values written
//         in the host's locale (pt-BR: "1.234,56", "05/03/2021"); a cell holding
//         ';', '"' or a line break is quoted, quotes doubled.
//
// Usage:
//   std::vector<SheetColumn> columns = {{"Código", CellKind::kWholeNumber, "0000"},
//                                       {"Valor", CellKind::kMoney, "#,##0.00"}};
//   auto sheet = MakeXlsxWriter(out, columns, "Imóveis");
//   sheet->AddRow({SheetCell::Number(12), SheetCell::Number(1234.5)});
//   sheet->Finish();  // writes the file; nothing is written before
//
// Rows are streamed: memory stays flat however long the report. Errors raise
// vcl::Exception with a Portuguese message.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/vcl/datetime.h"

namespace printworks {

// What a column holds; decides the default cell format when the column has no
// picture, and how a number is written in csv.
enum class CellKind { kText, kWholeNumber, kQuantity, kMoney, kDate };

struct SheetColumn {
  std::string heading;
  CellKind kind = CellKind::kText;
  // The report's number picture ("#,##0.00", "0000"), as vcl::FormatFloat
  // reads it; empty for the kind's default. Ignored for text and dates.
  std::string picture;
};

// One cell: empty, a text, a number, or a date (the runtime's date value).
struct SheetCell {
  enum class Type { kEmpty, kText, kNumber, kDate };
  Type type = Type::kEmpty;
  std::string text;
  double number = 0;  // kNumber: the value; kDate: the vcl::TDateTime

  static SheetCell Empty() { return {}; }
  static SheetCell Text(std::string value) { return {Type::kText, std::move(value), 0}; }
  static SheetCell Number(double value) { return {Type::kNumber, {}, value}; }
  static SheetCell Date(vcl::TDateTime value) { return {Type::kDate, {}, value}; }
};

// A row holds at most one cell per column (missing cells are empty). A bold
// row (a group heading, a total) is written in bold in xlsx.
struct SheetRow {
  std::vector<SheetCell> cells;
  bool bold = false;

  SheetRow() = default;
  SheetRow(std::initializer_list<SheetCell> list, bool bold_row = false)
      : cells(list), bold(bold_row) {}
  SheetRow(std::vector<SheetCell> list, bool bold_row = false)
      : cells(std::move(list)), bold(bold_row) {}
};

class SheetWriter {
 public:
  virtual ~SheetWriter() = default;
  virtual void AddRow(const SheetRow& row) = 0;
  // Completes the document and writes what remains to the stream. Must be
  // called once; a writer destroyed without it writes nothing more.
  virtual void Finish() = 0;
};

// `title` names the sheet (cut to what the format allows). The xlsx writer
// builds the workbook in a temporary file and copies it to `out` in Finish.
std::unique_ptr<SheetWriter> MakeXlsxWriter(std::ostream& out, std::vector<SheetColumn> columns,
                                            const std::string& title);
std::unique_ptr<SheetWriter> MakeCsvWriter(std::ostream& out, std::vector<SheetColumn> columns);

// The cell for a value the report printed as text in the host's locale
// ("1.234,56", "-0,50", "0012", "05/03/2021"), read by the column's kind:
// numbers for whole numbers, quantities and money, dates for dates, text for
// text. A blank text is an empty cell; a text that does not read as the kind
// asks ("s/n", "12A") stays a text, so nothing printed is lost.
SheetCell CellFromPrintedText(const SheetColumn& column, const std::string& text);

// A number as text in the host's locale, by the column's picture (or its
// kind's), as the report would print it.
std::string LocaleNumber(const SheetColumn& column, double value);

// Text as a sheet stores it: valid UTF-8, CRLF as LF.
std::string CleanText(std::string_view text);

// A text as one cell of a ';'-separated CSV file: cleaned as above; a text
// that a spreadsheet would take for a formula ("=HYPERLINK(...)", "+55 11 ...",
// "@SUM(...)", "-1+2") gets a leading apostrophe, which makes it plain text
// there; quoted when it holds ';', '"' or a line break.
std::string CsvTextCell(std::string_view text);

// The Excel number format for a column: its picture converted (grouping,
// quoted literals, sections), or the kind's default.
std::string ExcelNumberFormat(const SheetColumn& column);

}  // namespace printworks
