/*
 * Measures, cuts and wraps UTF-8 text with one face at one size. Every path reads characters with
 * NextChar and finds glyphs through Glyph, which asks the face once per character and keeps the
 * answer. GlyphsOf, reached through Font::Line's cache, also marks the glyphs it keeps as used by
 * the document; Fonts hands out one Font per size and weight.
 */
#include "host/printworks/pdf_font.h"

#include "host/vcl/utf8.h"

namespace printworks::pdf {

namespace {

// The character at text[i], moving i past it. ASCII, most of a report's
// text, is taken as it is; anything else goes through the decoder.
inline char32_t NextChar(std::string_view text, size_t& i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  return vcl::NextCharacter(text, &i);
}

}  // namespace

double Font::Width(std::string_view text) {
  double w = 0;
  for (size_t i = 0; i < text.size();) w += Glyph(NextChar(text, i)).advance;
  return w;
}

std::vector<std::string> Font::Wrap(std::string_view text, double width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    // Each '\n' ends a paragraph, so "a\n" gives "a" and an empty line, and empty text gives one
    // empty line.
    WrapParagraph(text.substr(start, end == std::string_view::npos ? end : end - start), width,
                  lines);
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

void Font::GlyphsOf(std::string_view text, double width, GlyphLine& out) {
  std::vector<PlacedGlyph>& glyphs = out.glyphs;
  chars_.clear();
  double pen = 0;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = NextChar(text, i);
    const GlyphInfo& g = Glyph(c);
    // Example: box 10, glyphs of advance 3, ellipsis 4. The fourth glyph would reach 12, so glyphs
    // are dropped until 6 + 4 fits, and the ellipsis goes at 6. The 0.01 allows for rounding in
    // the sums.
    if (pen + g.advance > width + 0.01) {
      // Back off until the ellipsis fits.
      while (!glyphs.empty() && pen + ellipsis_.advance > width + 0.01) {
        pen = glyphs.back().x;
        glyphs.pop_back();
        chars_.pop_back();
      }
      glyphs.push_back({ellipsis_.index, pen});
      chars_.push_back(0x2026);
      pen += ellipsis_.advance;
      break;
    }
    glyphs.push_back({g.index, pen});
    chars_.push_back(g.replaced ? 0xFFFD : c);
    pen += g.advance;
  }
  // Glyphs are marked only now, so those dropped for the ellipsis are never embedded.
  for (size_t k = 0; k < glyphs.size(); ++k) face_.Use(glyphs[k].index, chars_[k]);
  out.width = pen;
}

const Font::GlyphInfo& Font::Glyph(char32_t c) {
  // A zero advance marks an empty latin_ slot, so a character whose glyph has no width is kept in
  // others_ instead. References into the unordered_map stay valid as it grows.
  if (c < 256 && latin_[c].advance > 0) return latin_[c];
  auto it = others_.find(c);
  if (it != others_.end()) return it->second;
  GlyphInfo info;
  info.index = face_.Glyph(c);
  if (info.index == 0) {
    // Archived documents may not show the font's "missing" glyph.
    info.replaced = true;
    info.index = face_.Glyph(0xFFFD);
    if (info.index == 0) info.index = face_.Glyph('?');
  }
  info.advance = face_.Advance(info.index) * size_;
  if (c < 256 && info.advance > 0) return latin_[c] = info;
  return others_[c] = info;
}

void Font::WrapParagraph(std::string_view text, double width, std::vector<std::string>& lines) {
  size_t line_start = 0, last_break = std::string_view::npos;
  double pen = 0, at_break = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t here = i;
    const char32_t c = NextChar(text, i);
    const double advance = Glyph(c).advance;
    // Spaces never cause a cut; the line breaks at the last one, which is dropped. Example: width
    // 10, advances 3: "ab cd" reaches 9 after the space, and "c" would make 12, so "ab" is a line
    // and "cd" starts at 0.
    if (c == ' ') {
      last_break = here;
      at_break = pen + advance;
    } else if (pen + advance > width && here > line_start) {
      size_t cut = here, next = here;
      double carried = 0;
      if (last_break != std::string_view::npos && last_break > line_start) {
        cut = last_break;
        next = last_break + 1;
        carried = pen - at_break;
      }
      lines.emplace_back(text.substr(line_start, cut - line_start));
      line_start = next;
      last_break = std::string_view::npos;
      pen = carried;
    }
    pen += advance;
  }
  lines.emplace_back(text.substr(line_start));
}

Font& Fonts::Get(double size, bool bold) {
  // A twentieth of a point and the weight make the key: 9.5 points bold is 190 * 2 + 1 = 381.
  const int key = static_cast<int>(size * 20) * 2 + (bold ? 1 : 0);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    Face& face = bold ? faces_.bold : faces_.regular;
    it = fonts_.emplace(key, std::make_unique<Font>(face, FontResourceName(bold), size)).first;
  }
  return *it->second;
}

}  // namespace printworks::pdf
