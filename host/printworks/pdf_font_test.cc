#include "host/printworks/pdf_font.h"

#include <gtest/gtest.h>

#include <string>

namespace printworks::pdf {
namespace {

// Each character is drawn with its own glyph, side by side; a malformed
// UTF-8 sequence is drawn, measured and wrapped as U+FFFD, the character
// the bookmarks and the metadata write for it.
TEST(FontTest, EachCharacterItsGlyphAndABadSequenceReadsAsReplacement) {
  Faces faces;
  Fonts fonts(faces);
  Font& font = fonts.Get(10, false);
  const unsigned replacement = faces.regular.Glyph(0xFFFD);
  ASSERT_NE(replacement, 0u);

  struct Case {
    std::string text;
    std::u32string characters;
  };
  const Case cases[] = {
      {"Ação", U"Ação"},
      {"a\xE9z", U"a\uFFFDz"},             // a Latin-1 byte is no "é"
      {"a\xE2\x82" "b", U"a\uFFFDb"},      // truncated sequence
      {"\xF0\x9F\x98\x80!", U"\U0001F600!"},  // beyond the BMP: one character
  };
  for (const Case& c : cases) {
    const GlyphLine& line = font.Line(c.text, 1000);
    ASSERT_EQ(line.glyphs.size(), c.characters.size()) << c.text;
    double x = 0;
    for (size_t i = 0; i < c.characters.size(); ++i) {
      unsigned glyph = faces.regular.Glyph(c.characters[i]);
      if (glyph == 0) glyph = replacement;  // the font lacks it
      EXPECT_EQ(line.glyphs[i].index, glyph) << c.text << " at " << i;
      EXPECT_DOUBLE_EQ(line.glyphs[i].x, x) << c.text << " at " << i;
      x += faces.regular.Advance(glyph) * 10;
    }
    EXPECT_DOUBLE_EQ(line.width, x) << c.text;
    EXPECT_DOUBLE_EQ(font.Width(c.text), x) << c.text;
  }
}

// A line wider than its box ends in an ellipsis that fits; wrapping breaks
// at spaces and, for a word wider than the line, between characters.
TEST(FontTest, LinesAreCutAndTextsWrappedWithinTheirWidth) {
  Faces faces;
  Fonts fonts(faces);
  Font& font = fonts.Get(10, false);
  const double width = font.Width("Movimen");
  const GlyphLine& cut = font.Line("Movimentação de placas", width);
  EXPECT_LE(cut.width, width + 0.01);
  ASSERT_FALSE(cut.glyphs.empty());
  EXPECT_EQ(cut.glyphs.back().index, faces.regular.Glyph(0x2026));

  const std::vector<std::string> lines = font.Wrap("placa placa\nMovimentação", width);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "placa");
  EXPECT_EQ(lines[1], "placa");
  std::string rejoined;
  for (size_t i = 2; i < lines.size(); ++i) {
    EXPECT_LE(font.Width(lines[i]), width + 0.01) << lines[i];
    rejoined += lines[i];
  }
  EXPECT_EQ(rejoined, "Movimentação");
}

}  // namespace
}  // namespace printworks::pdf
