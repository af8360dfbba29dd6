/*
 * Checks the spreadsheet helpers and both writers against fixed expectations. Picture conversion
 * and the reading of printed texts are table-driven, and the CSV output is compared byte for byte.
 * On non-Windows builds each xlsx is read back through python3 with openpyxl into JSON. The
 * locale-dependent tests first call vcl::ResetFormatSettings, because every expected string uses
 * '.' grouping, ',' decimals and dd/mm/yyyy dates.
 */
#include "host/printworks/spreadsheet.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "host/vcl/datetime.h"
#include "host/vcl/format_settings.h"

namespace printworks {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(ExcelNumberFormatTest, PicturesBecomeExcelFormats) {
  struct Case {
    CellKind kind;
    const char* picture;
    const char* expected;
  };
  const Case cases[] = {
      {CellKind::kMoney, "#,##0.00", "#,##0.00"},
      {CellKind::kWholeNumber, "0000", "0000"},
      {CellKind::kMoney, "", "#,##0.00"},
      {CellKind::kWholeNumber, "", "0"},
      {CellKind::kQuantity, "", ""},
      {CellKind::kText, "", ""},
      {CellKind::kDate, "", "dd/mm/yyyy"},
      // Grouping asked anywhere lands between the first integer digits; a
      // trailing ',' must not reach Excel, where it divides by a thousand.
      {CellKind::kQuantity, "0.00,", "#,0.00"},
      {CellKind::kQuantity, "000,0", "0,000"},
      // Sections, quoted literals, and characters Excel would read as codes.
      {CellKind::kMoney, "#,##0.00;(#,##0.00);'zero'", "#,##0.00;(#,##0.00);\"zero\""},
      {CellKind::kMoney, "'R$ '#,##0.00", "\"R$ \"#,##0.00"},
      {CellKind::kQuantity, "0.0%", "0.0\"%\""},
      {CellKind::kQuantity, "0 m²", "0 \"m²\""},
      {CellKind::kQuantity, "0.00E+00", "0.00E+00"},
  };
  for (const Case& c : cases) {
    // The picture is streamed on failure so the failing case can be named.
    EXPECT_EQ(ExcelNumberFormat({"x", c.kind, c.picture}), c.expected) << c.picture;
  }
}

TEST(CellFromPrintedTextTest, PrintedTextsBecomeTypedCells) {
  vcl::ResetFormatSettings();
  const SheetColumn money{"Valor", CellKind::kMoney, "#,##0.00"};
  const SheetColumn code{"Código", CellKind::kWholeNumber, "0000"};
  const SheetColumn date{"Data", CellKind::kDate, ""};
  const SheetColumn text{"Nome", CellKind::kText, ""};
  struct Case {
    // A reference, so the four columns above must outlive the table.
    const SheetColumn& column;
    const char* printed;
    SheetCell::Type type;
    double number;
  };
  // " -0,50 " is trimmed before it is read. "31/02/2021" is no real date, and "R$ 10" is not a
  // number, so both stay texts.
  const Case cases[] = {
      {money, "1.234.567,89", SheetCell::Type::kNumber, 1234567.89},
      {money, " -0,50 ", SheetCell::Type::kNumber, -0.5},
      {money, "1.5", SheetCell::Type::kText, 0},  // not a grouping: kept as printed
      {money, "R$ 10", SheetCell::Type::kText, 0},
      {code, "0012", SheetCell::Type::kNumber, 12},
      {code, "12A", SheetCell::Type::kText, 0},
      {code, "   ", SheetCell::Type::kEmpty, 0},
      {date, "05/03/2021", SheetCell::Type::kDate, vcl::EncodeDate(2021, 3, 5)},
      {date, "31/02/2021", SheetCell::Type::kText, 0},
      {text, "0012", SheetCell::Type::kText, 0},
  };
  for (const Case& c : cases) {
    const SheetCell cell = CellFromPrintedText(c.column, c.printed);
    EXPECT_EQ(cell.type, c.type) << c.printed;
    // Empty and text cells keep number 0, and a date cell holds its TDateTime here.
    EXPECT_DOUBLE_EQ(cell.number, c.number) << c.printed;
    if (c.type == SheetCell::Type::kText) {
      // Text cells must keep the printed text untrimmed.
      EXPECT_EQ(cell.text, c.printed);
    }
  }
}

// Five columns, one per kind, shared by the CSV and xlsx tests.
std::vector<SheetColumn> LedgerColumns() {
  return {{"Código", CellKind::kWholeNumber, "0000"},
          {"Descrição", CellKind::kText, ""},
          {"Data", CellKind::kDate, ""},
          {"Quantidade", CellKind::kQuantity, ""},
          {"Valor", CellKind::kMoney, "#,##0.00"}};
}

TEST(CsvWriterTest, CellsInTheHostsLocale) {
  vcl::ResetFormatSettings();
  std::ostringstream out;
  // The byte-order mark and the heading line are already in `out` once this returns.
  auto sheet = MakeCsvWriter(out, LedgerColumns());
  const vcl::TDateTime date = vcl::EncodeDate(2021, 3, 5);
  // 12 with "0000" prints "0012", 2.5 without a picture prints "2,5", and 1234567.891 prints
  // "1.234.567,89". The text is quoted because it holds ';'.
  sheet->AddRow({SheetCell::Number(12), SheetCell::Text("São João; Ipês"), SheetCell::Date(date),
                 SheetCell::Number(2.5), SheetCell::Number(1234567.891)});
  // The CRLF becomes LF and the quotes are doubled. The 0.75 day of time does not print, and -0.5
  // prints "-0,50".
  sheet->AddRow({SheetCell::Number(7), SheetCell::Text("Sala \"A\"\r\n2º andar"),
                 SheetCell::Date(date + 0.75), SheetCell::Number(-3), SheetCell::Number(-0.5)});
  // The apostrophe goes in before quoting, so it lands inside the quotes, and zero money prints
  // "0,00".
  sheet->AddRow({SheetCell::Empty(), SheetCell::Text("=HYPERLINK(\"x\")"), SheetCell::Empty(),
                 SheetCell::Empty(), SheetCell::Number(0)});
  // The three missing cells still produce their ';' separators.
  sheet->AddRow({SheetCell::Empty(), SheetCell::Text("-")});  // short row, lone dash
  // A text in a number column is written as text, and "+55 11" gets an apostrophe but needs no
  // quotes. The infinite product gives an empty field.
  sheet->AddRow({SheetCell::Text("Total"), SheetCell::Text("+55 11"), SheetCell::Empty(),
                 SheetCell::Empty(), SheetCell::Number(1e300 * 1e300)});
  sheet->Finish();
  EXPECT_EQ(out.str(),
            "\xEF\xBB\xBF"
            "Código;Descrição;Data;Quantidade;Valor\r\n"
            "0012;\"São João; Ipês\";05/03/2021;2,5;1.234.567,89\r\n"
            "0007;\"Sala \"\"A\"\"\n2º andar\";05/03/2021;-3;-0,50\r\n"
            ";\"'=HYPERLINK(\"\"x\"\")\";;;0,00\r\n"
            ";-;;;\r\n"
            "Total;'+55 11;;;\r\n");
}

// The Windows build has no xlsx writer (no libxlsxwriter for the target),
// and no python3 to read one back.
#if !defined(_WIN32)

// Reads an xlsx back with Debian's python3-openpyxl: title, frozen pane, column widths and,
// for every cell, its value, type ('n', 's', 'd'), number format and weight.
json ReadBack(const std::string& path) {
  // The Python code prints one JSON object, with dates as dd/mm/yyyy strings so they compare as
  // text.
  const std::string script =
      "import json, sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "ws = wb.active\n"
      "def value(c):\n"
      "    return c.value.strftime('%d/%m/%Y') if hasattr(c.value, 'strftime') else c.value\n"
      "print(json.dumps({'sheets': len(wb.worksheets), 'title': ws.title,\n"
      "  'freeze': ws.freeze_panes,\n"
      "  'widths': {k: d.width for k, d in ws.column_dimensions.items()},\n"
      "  'rows': [[{'v': value(c), 't': c.data_type, 'f': c.number_format, 'b': bool(c.font.b)}\n"
      "            for c in row] for row in ws.iter_rows()]}))\n";
  // The shell expands "$SCRIPT" as one word, so the script's quotes and line breaks need no
  // escaping in the command.
  const std::string command = "/usr/bin/python3 -c \"$SCRIPT\" '" + path + "'";
  // Set before popen so that the child shell inherits it.
  setenv("SCRIPT", script.c_str(), 1);
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  // A nonzero status means python3 or openpyxl is missing or the file would not load.
  EXPECT_EQ(pclose(pipe), 0) << "python3 with openpyxl could not read " << path;
  return json::parse(text);
}

class XlsxWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::ResetFormatSettings();
    // The process id in the name keeps concurrent test processes apart; TearDown deletes the file.
    path_ = (fs::temp_directory_path() / ("planilha-teste-" + std::to_string(getpid()) + ".xlsx"));
  }
  void TearDown() override { fs::remove(path_); }
  fs::path path_;
};

TEST_F(XlsxWriterTest, TypedCellsBoldHeadingsFrozenRow) {
  {
    // The block closes the stream so the file is complete before it is read back.
    std::ofstream out(path_, std::ios::binary);
    // ':', '/' and '[' are not allowed in sheet names; the expected title has blanks there and is
    // cut to Excel's 31 characters.
    auto sheet = MakeXlsxWriter(out, LedgerColumns(), "Movimentação: placas/imóveis [2024]");
    sheet->AddRow({SheetCell::Number(12), SheetCell::Text("Edifício Solar dos Ipês; 2º"),
                   SheetCell::Date(vcl::EncodeDate(2024, 2, 29) + 0.5), SheetCell::Number(2.5),
                   SheetCell::Number(-1234.5)});
    sheet->AddRow(SheetRow({SheetCell::Text("Total"), SheetCell::Empty(), SheetCell::Empty(),
                            SheetCell::Number(3)},
                           /*bold_row=*/true));
    // Before 1 March 1900 Excel's serial numbers are off by a day: a text.
    sheet->AddRow({SheetCell::Empty(), SheetCell::Text("linha 1\r\nlinha 2"),
                   SheetCell::Date(vcl::EncodeDate(1900, 1, 1))});
    sheet->Finish();
  }
  const json book = ReadBack(path_.string());
  EXPECT_EQ(book["sheets"], 1);
  EXPECT_EQ(book["title"], "Movimentação  placas imóveis  2");
  // "A2" means the heading row is frozen.
  EXPECT_EQ(book["freeze"], "A2");

  const json& rows = book["rows"];
  // The heading row plus the three added rows.
  ASSERT_EQ(rows.size(), 4u);
  const char* headings[] = {"Código", "Descrição", "Data", "Quantidade", "Valor"};
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(rows[0][c]["v"], headings[c]);
    EXPECT_TRUE(rows[0][c]["b"]) << headings[c];
  }
  const json& r1 = rows[1];
  EXPECT_EQ(r1[0], (json{{"v", 12}, {"t", "n"}, {"f", "0000"}, {"b", false}}));
  EXPECT_EQ(r1[1], (json{{"v", "Edifício Solar dos Ipês; 2º"}, {"t", "s"}, {"f", "General"}, {"b", false}}));
  EXPECT_EQ(r1[2], (json{{"v", "29/02/2024"}, {"t", "d"}, {"f", "dd/mm/yyyy"}, {"b", false}}));
  // A quantity without a picture keeps Excel's "General" format.
  EXPECT_EQ(r1[3], (json{{"v", 2.5}, {"t", "n"}, {"f", "General"}, {"b", false}}));
  EXPECT_EQ(r1[4], (json{{"v", -1234.5}, {"t", "n"}, {"f", "#,##0.00"}, {"b", false}}));

  const json& total = rows[2];
  EXPECT_EQ(total[0]["v"], "Total");
  EXPECT_TRUE(total[0]["b"]);
  // The bold flag reaches every cell of the row, numbers included.
  EXPECT_EQ(total[3], (json{{"v", 3}, {"t", "n"}, {"f", "General"}, {"b", true}}));
  // A cell missing from the row reads back as null.
  EXPECT_TRUE(total[4]["v"].is_null());

  EXPECT_EQ(rows[3][1]["v"], "linha 1\nlinha 2");
  // The 1900 date falls before 1 March 1900, so it is stored as a text cell in the "General"
  // format.
  EXPECT_EQ(rows[3][2], (json{{"v", "01/01/1900"}, {"t", "s"}, {"f", "General"}, {"b", false}}));

  // Widths fit the longest line of each column, headings included.
  const json& widths = book["widths"];
  // The longest line in column B, "Edifício Solar dos Ipês; 2º", is 27 characters; the upper bound
  // keeps the fit from running far past it.
  EXPECT_GE(widths["B"].get<double>(), 27);
  EXPECT_LT(widths["B"].get<double>(), 40);
  // Here the heading "Quantidade", 10 characters, is the longest entry.
  EXPECT_GE(widths["D"].get<double>(), 10);
}

TEST_F(XlsxWriterTest, NothingWrittenWithoutFinish) {
  std::ostringstream out;
  {
    // An empty title is accepted.
    auto sheet = MakeXlsxWriter(out, LedgerColumns(), "");
    sheet->AddRow({SheetCell::Number(1)});
  }
  EXPECT_TRUE(out.str().empty());

  auto sheet = MakeXlsxWriter(out, LedgerColumns(), "");
  sheet->Finish();
  // Finish alone, with no rows, still writes a whole workbook.
  EXPECT_EQ(out.str().substr(0, 2), "PK");  // a zip archive, as xlsx files are
}

#endif  // !_WIN32

}  // namespace
}  // namespace printworks
