// The text of the pdf as its fonts draw it: a face at one size (pdf_face.h)
// gives each character's glyph and advance; a line is its characters' glyphs
// one by one, placed side by side (no ligatures or kerning: the face's
// nominal glyph and advance of each character), cut with an ellipsis when too
// wide; texts are wrapped into lines. The lines a font placed lately are
// kept, since reports draw the same texts on page after page. Text is read
// as UTF-8 with the project's one decoder (vcl/utf8.h), so a malformed
// sequence is drawn as U+FFFD, as the bookmarks and metadata write it. A
// character the font lacks is drawn with its U+FFFD glyph, never the
// "missing" one, which an archived document may not show. A page's text is
// written as PDF text operators (TextRun).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/printworks/paginator.h"
#include "host/printworks/pdf_face.h"

namespace printworks::pdf {

// A glyph placed on a line, x from the line's left end.
struct PlacedGlyph {
  unsigned index = 0;
  double x = 0;
};

// A line of text as a font draws it in a box of a given width.
struct GlyphLine {
  std::vector<PlacedGlyph> glyphs;
  double width = 0;  // how wide the glyphs are
};

// The lines a font has placed lately, by text and box width: reports draw
// the same headings, column titles, dates and descriptions on page after
// page. Bounded: two generations of at most kKept lines each; a line found
// in the older one moves to the newer, and when the newer is full the older
// is dropped. Long texts are placed each time (they seldom repeat whole).
class GlyphLines {
 public:
  static constexpr size_t kKept = 1024;
  static constexpr size_t kLongest = 96;  // bytes

  // The line kept for `text` in a box of `width`, or the one `place`
  // makes (into an empty GlyphLine) when none is.
  template <typename PlaceFn>
  const GlyphLine& Of(std::string_view text, double width, PlaceFn place) {
    if (text.size() > kLongest) {
      scratch_.glyphs.clear();
      place(scratch_);
      return scratch_;
    }
    const KeyView key{text, width};
    if (auto it = newer_.find(key); it != newer_.end()) return it->second;
    GlyphLine found;
    if (auto it = older_.find(key); it != older_.end()) {
      found = std::move(it->second);
      older_.erase(it);
    } else {
      place(found);
    }
    if (newer_.size() >= kKept) {
      older_ = std::move(newer_);
      newer_.clear();
    }
    return newer_.emplace(Key{std::string(text), width}, std::move(found)).first->second;
  }

 private:
  struct Key {
    std::string text;
    double width;
  };
  struct KeyView {
    std::string_view text;
    double width;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(const KeyView& k) const {
      return std::hash<std::string_view>()(k.text) ^ (std::hash<double>()(k.width) * 31);
    }
    size_t operator()(const Key& k) const { return (*this)(KeyView{k.text, k.width}); }
  };
  struct Equal {
    using is_transparent = void;
    static KeyView View(const Key& k) { return {k.text, k.width}; }
    static KeyView View(const KeyView& k) { return k; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return View(a).width == View(b).width && View(a).text == View(b).text;
    }
  };
  using Map = std::unordered_map<Key, GlyphLine, Hash, Equal>;
  Map newer_, older_;
  GlyphLine scratch_;
};

// A face at one size: each character's glyph and advance are looked up once
// and kept, so that laying out and drawing a text is a walk over its
// characters: reports draw the same few hundred characters millions of
// times.
class Font {
 public:
  Font(Face& face, std::string resource_name, double size)
      : face_(face), name_(std::move(resource_name)), size_(size) {
    ellipsis_ = Glyph(0x2026);
  }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  double Size() const { return size_; }
  const std::string& ResourceName() const { return name_; }  // in the pages' resources
  double Ascent() const { return face_.Ascent() * size_; }

  double Width(std::string_view text);

  // A line as drawn in a box of `width`: cut with an ellipsis when wider.
  const GlyphLine& Line(std::string_view text, double width) {
    return lines_.Of(text, width, [&](GlyphLine& out) { GlyphsOf(text, width, out); });
  }

  // Words into lines no wider than `width`; a word wider than a line is
  // broken between characters.
  std::vector<std::string> Wrap(std::string_view text, double width);

 private:
  struct GlyphInfo {
    unsigned index = 0;
    double advance = 0;     // points
    bool replaced = false;  // the font lacks the character: U+FFFD's glyph stands in
  };

  // The glyphs of `text`'s characters, one for each, placed from the line's
  // left end and cut with an ellipsis past `width`; they are marked as used
  // by the document, with the characters they stand for.
  void GlyphsOf(std::string_view text, double width, GlyphLine& out);
  const GlyphInfo& Glyph(char32_t c);
  void WrapParagraph(std::string_view text, double width, std::vector<std::string>& lines);

  Face& face_;
  const std::string name_;
  const double size_;
  GlyphInfo latin_[256];
  std::unordered_map<char32_t, GlyphInfo> others_;
  GlyphInfo ellipsis_;
  std::vector<char32_t> chars_;
  GlyphLines lines_;
};

// The name the pages give the regular or the bold face in their resources.
inline const char* FontResourceName(bool bold) { return bold ? "F1" : "F0"; }

// The document's two faces (regular and bold), loaded once when the
// document starts. Both threads read them; only the drawing thread marks
// glyphs used.
struct Faces {
  Faces() : regular("DejaVu Sans", false), bold("DejaVu Sans", true) {}
  Face regular, bold;
};

// Fonts by size and weight over the document's faces. Each thread has its
// own (the run's measures wrapped texts, the drawing thread draws), since a
// font keeps caches of its own.
class Fonts {
 public:
  explicit Fonts(Faces& faces) : faces_(faces) {}
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  Font& Get(double size, bool bold);

 private:
  Faces& faces_;
  std::map<int, std::unique_ptr<Font>> fonts_;
};

// Wrapped texts measured as the document's fonts draw them, for the
// paginator.
class GlyphMeasure : public TextMeasure {
 public:
  explicit GlyphMeasure(Fonts& fonts) : fonts_(fonts) {}
  std::vector<std::string> Wrap(std::string_view text, double width, double size,
                                bool bold) override {
    return fonts_.Get(size, bold).Wrap(text, width);
  }

 private:
  Fonts& fonts_;
};

// The text of one page as PDF text operators: lines of one font and size
// on one baseline go out as one array of glyph strings, the gaps between
// cells as adjustments, so a row of a table is a single operation.
class TextRun {
 public:
  void Clear() {
    out_.clear();
    font_ = nullptr;
    open_ = false;
  }

  // The line's glyphs with their left end at x and baseline at y (points
  // from the page's top).
  void Show(const Font& font, const GlyphLine& line, double x, double y) {
    if (&font != font_) {
      Close();
      AppendName(out_, font.ResourceName());
      out_ += ' ';
      AppendNumber(out_, font.Size());
      out_ += " Tf\n";
      font_ = &font;
    }
    const double gap = x - pen_;
    if (open_ && y == baseline_ && gap > -0.001) {
      if (gap > 0.0005) AppendNumber(out_, -gap / font.Size() * 1000, 0);
    } else {
      Close();
      out_ += "1 0 0 -1 ";
      AppendNumber(out_, x);
      out_ += ' ';
      AppendNumber(out_, y);
      out_ += " Tm\n[";
      open_ = true;
      baseline_ = y;
    }
    // Two bytes a glyph, its number, in a literal string: half the bytes of
    // hex for the compression to read.
    out_ += '(';
    for (const PlacedGlyph& g : line.glyphs) {
      AppendLiteralByte(out_, static_cast<unsigned char>(g.index >> 8));
      AppendLiteralByte(out_, static_cast<unsigned char>(g.index & 0xFF));
    }
    out_ += ')';
    pen_ = x + line.width;
  }

  // The operators, between BT and ET; empty when nothing was shown.
  void AppendTo(std::string& content) {
    Close();
    if (out_.empty()) return;
    content += "0 g\nBT\n";
    content += out_;
    content += "ET\n";
  }

 private:
  void Close() {
    if (open_) out_ += "]TJ\n";
    open_ = false;
  }

  std::string out_;
  const Font* font_ = nullptr;
  bool open_ = false;
  double baseline_ = 0, pen_ = 0;
};

}  // namespace printworks::pdf
