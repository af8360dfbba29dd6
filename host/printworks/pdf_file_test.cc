#include "host/printworks/pdf_file.h"

#include <gtest/gtest.h>

#include "host/printworks/pdf_object.h"

#include <regex>
#include <sstream>
#include <string>

namespace printworks::pdf {
namespace {

TEST(PdfNumberTest, WritesFixedPointWithoutTrailingZeros) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {0, 3, "0"},           {12.5, 3, "12.5"},       {595.2756, 3, "595.276"},
      {0.05, 3, "0.05"},     {-0.0004, 3, "0"},       {-34.0157, 3, "-34.016"},
      {1e6, 0, "1000000"},   {-2748.4, 0, "-2748"},   {0.9999, 3, "1"},
      {7, 3, "7"},           {100.0, 2, "100"},       {1.25e-7, 6, "0"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendNumber(out, c.value, c.decimals);
    EXPECT_EQ(out, c.text) << c.value << " with " << c.decimals << " places";
  }
}

TEST(PdfTextStringTest, PlainAsciiIsLiteralAnythingElseUtf16) {
  EXPECT_EQ(TextString("Chaves (2024) a\\b"), "(Chaves \\(2024\\) a\\\\b)");
  EXPECT_EQ(TextString("Movimentação"), "<FEFF004D006F00760069006D0065006E0074006100E700E3006F>");
  EXPECT_EQ(TextString("\xF0\x9F\x98\x80"), "<FEFFD83DDE00>");  // outside the BMP: a pair
  EXPECT_EQ(TextString("a\xFF"), "<FEFF0061FFFD>");               // malformed byte
  EXPECT_EQ(TextString("a\xE2\x82" "b"), "<FEFF0061FFFD0062>");  // truncated sequence
  EXPECT_EQ(TextString("\xC0\xAF"), "<FEFFFFFDFFFD>");             // overlong form
  EXPECT_EQ(TextString("a\nb"), "<FEFF0061000A0062>");            // control characters
}

TEST(PdfObjectTest, NamesEscapedAndValuesNested) {
  const Dictionary d = Dictionary()
                           .Name("BaseFont", "ABCDEF+Deja Vu#(1)\xC3\xA9")
                           .Put("Kids", Array().Ref(3).Ref(12))
                           .Put("Dest", Array().Name("XYZ").Numbers({0, 12.5, -0.0001}))
                           .Text("Title", "a(b)")
                           .Put("ID", Array().Bytes(std::string("\x00\xAB\x7F", 3)))
                           .Merge(Dictionary().Integer("Length1", 7));
  EXPECT_EQ(d.str(),
            "<< /BaseFont /ABCDEF+Deja#20Vu#23#281#29#C3#A9 /Kids [3 0 R 12 0 R] "
            "/Dest [/XYZ 0 12.5 0] /Title (a\\(b\\)) /ID [<00AB7F>] /Length1 7 >>");
  EXPECT_EQ(Dictionary().Merge(Dictionary()).Merge(Dictionary().Integer("N", 3)).str(),
            "<< /N 3 >>");
}

// Glyph numbers go into page strings as raw bytes: each byte the string's
// syntax gives a meaning to is escaped, every other byte is kept.
TEST(PdfObjectTest, LiteralStringsEscapeTheirDelimiters) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string out;
  AppendLiteral(out, all);
  std::string expected = "(";
  for (int b = 0; b < 256; ++b) {
    if (b == '(' || b == ')' || b == '\\') expected += '\\';
    expected += b == '\r' ? std::string("\\r") : std::string(1, static_cast<char>(b));
  }
  EXPECT_EQ(out, expected + ")");
}

// Every offset in the cross-reference table points at its object, and
// startxref at the table.
TEST(PdfFileTest, CrossReferenceTablePointsAtEachObject) {
  std::ostringstream out;
  File file(out);
  const int catalog = file.Reserve();
  const int pages = file.Reserve();
  const int unused = file.Reserve();
  const int content = file.Reserve();
  file.Object(pages, "<< /Type /Pages /Count 0 /Kids [] >>");
  file.Stream(content, Dictionary().Integer("Length1", 5000), std::string(5000, 'x'), true);
  file.Object(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  const int info = file.Reserve();
  file.Object(info, "<< /Title (t) >>");
  file.Finish(catalog, info);
  ASSERT_FALSE(file.failed());
  const std::string pdf = out.str();

  const size_t start = std::stoul(pdf.substr(pdf.rfind("startxref\n") + 10));
  ASSERT_EQ(pdf.compare(start, 5, "xref\n"), 0);
  std::istringstream table(pdf.substr(start));
  std::string word;
  int first = 0, count = 0;
  table >> word >> first >> count;
  EXPECT_EQ(count, 6);
  for (int n = 0; n < count; ++n) {
    std::string offset, generation, kind;
    table >> offset >> generation >> kind;
    if (n == 0 || n == unused) {
      EXPECT_EQ(kind, "f") << n;
      continue;
    }
    ASSERT_EQ(kind, "n") << n;
    EXPECT_EQ(pdf.compare(std::stoul(offset), 8, std::to_string(n) + " 0 obj\n"), 0) << n;
  }
  EXPECT_NE(pdf.find("<< /Length "), std::string::npos);
  EXPECT_NE(pdf.find("/Filter /FlateDecode /Length1 5000 >>\nstream\n"), std::string::npos);
  EXPECT_LT(pdf.size(), 1000u);  // the 5000 bytes went in compressed

  // The identifier: two equal 16-byte strings, digested from the content.
  const std::regex id("/ID \\[<([0-9A-F]{32})> ?<([0-9A-F]{32})>\\]");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(pdf, match, id)) << pdf.substr(start);
  EXPECT_EQ(match[1], match[2]);
  std::ostringstream other_out;
  File other(other_out);
  for (int i = 0; i < 4; ++i) other.Reserve();
  other.Object(pages, "<< /Type /Pages /Count 1 /Kids [] >>");
  other.Finish(catalog, other.Reserve());
  EXPECT_EQ(other_out.str().find(match[1].str()), std::string::npos);
}

TEST(PdfFileTest, AFailedWriteIsKeptAndNothingFollows) {
  std::ostringstream out;
  File file(out);
  out.setstate(std::ios::badbit);
  file.Object(file.Reserve(), "<< >>");
  file.Finish(1, 1);
  EXPECT_TRUE(file.failed());
}

}  // namespace
}  // namespace printworks::pdf
