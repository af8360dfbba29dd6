/*
 * Checks the PDF syntax writers against exact strings: number rounding and trimming, text strings
 * in literal or UTF-16 form, name escaping with nested values, and literal escaping of every byte
 * value.
 */
#include "host/printworks/pdf_object.h"

#include <gtest/gtest.h>

#include <string>

namespace printworks::pdf {
namespace {

TEST(PdfNumberTest, WritesFixedPointWithoutTrailingZeros) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // -0.0004 rounds to zero units and loses its sign; 0.9999 becomes 1000 units, stripped to "1";
  // 1.25e-7 at 6 places scales to 0.125 and rounds to "0".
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
  // The name holds a space, '#', parentheses and the UTF-8 bytes of "é", escaped as #20, #23, #28,
  // #29 and #C3#A9; -0.0001 is written as "0".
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
  // Merging empty dictionaries leaves no separating space before the first real entry.
  EXPECT_EQ(Dictionary().Merge(Dictionary()).Merge(Dictionary().Integer("N", 3)).str(),
            "<< /N 3 >>");
}

// Glyph numbers go into page strings as raw bytes: each byte the string's
// syntax gives a meaning to is escaped, every other byte is kept.
TEST(PdfObjectTest, LiteralStringsEscapeTheirDelimiters) {
  std::string all;
  // Covers every byte from 0 to 255, and the expected string below is built from the escaping rule
  // written out again, not from AppendLiteralByte.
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

}  // namespace
}  // namespace printworks::pdf
