// One TrueType font file embedded in a pdf. It is found through fontconfig
// by family and weight and read with HarfBuzz: each character's glyph, each
// glyph's advance, the font's metrics. Pages name glyphs by their number in
// the file as they are drawn (`Use` records which ones, and the character
// each stands for); at the end of the document `WriteTo` embeds the font as
// a composite font holding only those glyphs (HarfBuzz's subsetter, glyph
// numbers kept), with their widths and a map back to the characters, so the
// document's text can be searched and copied.
#pragma once

#include <string>
#include <vector>

#include "host/printworks/pdf_file.h"
#include "host/printworks/pdf_object.h"

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

namespace printworks::pdf {

class Face {
 public:
  // Throws vcl::Exception("fonte não encontrada: FAMILY") when fontconfig
  // finds no file, or the file is not a TrueType font HarfBuzz can read.
  Face(const std::string& family, bool bold);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // The glyph of `c`, or 0 (the font's "missing" glyph) when it has none.
  unsigned Glyph(char32_t c) const;
  // A glyph's advance, in ems (multiply by the size in points).
  double Advance(unsigned glyph) const {
    return glyph < advances_.size() ? advances_[glyph] : 0;
  }
  double Ascent() const { return ascent_; }  // in ems

  // The glyph is drawn, standing for `c` in the text.
  void Use(unsigned glyph, char32_t c) {
    if (glyph < used_.size() && used_[glyph] == 0) used_[glyph] = c ? c : 0xFFFD;
  }

  // Writes the font as object `number`, and the objects it refers to.
  // Throws vcl::Exception when the subset cannot be made.
  void WriteTo(File& file, int number) const;

 private:
  std::string SubsetTag() const;
  std::string SubsetProgram() const;
  Array Widths() const;
  std::string ToUnicode() const;

  hb_blob_t* blob_ = nullptr;
  hb_face_t* face_ = nullptr;
  hb_font_t* font_ = nullptr;
  unsigned units_ = 1000;  // font units per em
  std::string name_;       // PostScript name
  double ascent_ = 0, descent_ = 0, cap_height_ = 0;
  int bbox_[4] = {0, 0, 0, 0};  // in font units
  std::vector<double> advances_;  // by glyph, in ems
  std::vector<char32_t> used_;    // by glyph: the character drawn with it; 0 if unused
};

}  // namespace printworks::pdf
