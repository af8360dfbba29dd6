/*
 * Loads one font face, picked by family and weight through fontconfig and opened with HarfBuzz,
 * and writes the part of it the pages used as an embedded Type0 font. The constructor reads every
 * glyph's advance and the face's metrics in ems. used_, indexed by glyph number, is zero for
 * unused glyphs and otherwise holds the value written as that glyph's character in the ToUnicode
 * map. WriteTo builds the subset program, its tag, the widths and the CMap from used_, so every
 * glyph must be marked before it is called. A font that cannot be found, opened or subset raises
 * vcl::Exception.
 */
#include "host/printworks/pdf_face.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <memory>

#include "host/vcl/exceptions.h"

namespace printworks::pdf {

namespace {

// The file (and face within it) fontconfig picks for family and weight,
// as a desktop would for the same request.
bool FindFontFile(const std::string& family, bool bold, std::string& path, int& index) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // The configured and default substitutions fill in the rest of the pattern before matching.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  // A missing or null FC_FILE counts as not found; the path is copied before match is destroyed,
  // because file points into it.
  bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (found) {
    path = reinterpret_cast<const char*>(file);
    // A match without a face index means the first face in the file.
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  }
  FcPatternDestroy(match);
  return found;
}

// Big-endian signed 16-bit read; callers must make sure both bytes lie within the data.
int16_t ReadInt16(const char* data, unsigned at) {
  return static_cast<int16_t>((static_cast<unsigned char>(data[at]) << 8) |
                              static_cast<unsigned char>(data[at + 1]));
}

}  // namespace

Face::Face(const std::string& family, bool bold) {
  std::string path;
  int index = 0;
  if (!FindFontFile(family, bold, path, index)) {
    throw vcl::Exception("fonte não encontrada: " + family);
  }
  blob_ = hb_blob_create_from_file_or_fail(path.c_str());
  if (blob_) face_ = hb_face_create(blob_, static_cast<unsigned>(index));
  const unsigned glyphs = face_ ? hb_face_get_glyph_count(face_) : 0;
  // A face with no glyphs counts as a missing font; what was made so far is released before
  // throwing, since a destructor does not run after a throwing constructor.
  if (glyphs == 0) {
    if (face_) hb_face_destroy(face_);
    if (blob_) hb_blob_destroy(blob_);
    throw vcl::Exception("fonte não encontrada: " + family + " (" + path + ")");
  }
  font_ = hb_font_create(face_);
  units_ = hb_face_get_upem(face_);
  const double em = units_;

  advances_.resize(glyphs);
  used_.assign(glyphs, 0);
  // Advances are in font units, so dividing by the em gives ems: 1024 units on a 2048-unit em is
  // 0.5.
  for (unsigned g = 0; g < glyphs; ++g) advances_[g] = hb_font_get_glyph_h_advance(font_, g) / em;

  hb_font_extents_t extents{};
  hb_font_get_h_extents(font_, &extents);
  ascent_ = extents.ascender / em;
  descent_ = extents.descender / em;
  hb_position_t cap = 0;
  // Without a cap height in the font, the ascent stands in.
  cap_height_ = hb_ot_metrics_get_position(font_, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap) ? cap / em
                                                                                       : ascent_;
  hb_blob_t* head = hb_face_reference_table(face_, HB_TAG('h', 'e', 'a', 'd'));
  unsigned length = 0;
  const char* data = hb_blob_get_data(head, &length);
  // Four signed values starting at byte 36 need 44 bytes; a shorter table leaves bbox_ untouched.
  if (length >= 44) {
    for (int i = 0; i < 4; ++i) bbox_[i] = ReadInt16(data, 36 + 2 * static_cast<unsigned>(i));
  }
  hb_blob_destroy(head);

  char name[128] = {};
  unsigned size = sizeof name;
  hb_ot_name_get_utf8(face_, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name);
  // A PDF name as the font names itself: what would need escaping is left out.
  for (char c : std::string(name)) {
    if (IsRegularNameByte(c)) name_ += c;
  }
  // A name made wholly of left-out bytes, or none at all, gets a fixed name by weight.
  if (name_.empty()) name_ = bold ? "Font-Bold" : "Font";
}

Face::~Face() {
  hb_font_destroy(font_);
  hb_face_destroy(face_);
  hb_blob_destroy(blob_);
}

unsigned Face::Glyph(char32_t c) const {
  hb_codepoint_t glyph = 0;
  // A character the font lacks maps to glyph 0.
  if (!hb_font_get_nominal_glyph(font_, c, &glyph)) return 0;
  return glyph;
}

// Six capitals that name the subset: the same glyphs give the same tag, so
// the same document comes out byte for byte the same.
std::string Face::SubsetTag() const {
  uint64_t hash = 1469598103934665603ull;
  for (size_t g = 0; g < used_.size(); ++g) {
    if (used_[g] == 0) continue;
    // The used glyph numbers are mixed in rising order, so the tag depends only on which glyphs
    // are used, not on the order they were marked.
    hash = (hash ^ g) * 1099511628211ull;
  }
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    // Six base-26 digits from the low end of the hash make the letters.
    tag += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

// The widths of the glyphs used, in thousandths of an em, consecutive
// glyphs grouped: "[g [w w ...] g [w] ...]".
Array Face::Widths() const {
  // With glyphs 3, 4, 5 and 9 used, the result is [3 [w3 w4 w5] 9 [w9]].
  Array out;
  size_t g = 0;
  while (g < used_.size()) {
    if (used_[g] == 0) {
      ++g;
      continue;
    }
    out.Integer(static_cast<long long>(g));
    Array run;
    for (; g < used_.size() && used_[g] != 0; ++g) run.Number(advances_[g] * 1000);
    out.Add(run);
  }
  return out;
}

// The map from glyphs back to characters, as a CMap program.
std::string Face::ToUnicode() const {
  std::vector<unsigned> glyphs;
  for (size_t g = 0; g < used_.size(); ++g) {
    if (used_[g] != 0) glyphs.push_back(static_cast<unsigned>(g));
  }
  const Dictionary system =
      Dictionary().Text("Registry", "Adobe").Text("Ordering", "UCS").Integer("Supplement", 0);
  std::string out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n";
  out += "/CIDSystemInfo " + system.str() + " def\n";
  out +=
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // Entries go in blocks of at most 100, the most a bfchar section may hold: 250 glyphs give
  // blocks of 100, 100 and 50.
  for (size_t from = 0; from < glyphs.size(); from += 100) {
    const size_t to = std::min(glyphs.size(), from + 100);
    out += std::to_string(to - from) + " beginbfchar\n";
    for (size_t i = from; i < to; ++i) {
      out += '<';
      AppendHexUnit(out, glyphs[i]);
      out += "> <";
      AppendUtf16Hex(out, used_[glyphs[i]]);
      out += ">\n";
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

// The font file with only the glyphs used (and glyph 0, which every font
// must have), their numbers kept as the pages wrote them.
std::string Face::SubsetProgram() const {
  using Input = std::unique_ptr<hb_subset_input_t, decltype(&hb_subset_input_destroy)>;
  Input input(hb_subset_input_create_or_fail(), hb_subset_input_destroy);
  if (!input) throw vcl::Exception("sem memória para a fonte do documento");
  hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
  // Glyph 0 is added even when unused, as the comment above requires.
  hb_set_add(glyphs, 0);
  for (size_t g = 0; g < used_.size(); ++g) {
    if (used_[g] != 0) hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
  }
  // Keeping each glyph at its old number, gaps and all, lets the identity CIDToGIDMap and the
  // widths by glyph number hold for the subset.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS);
  hb_face_t* subset = hb_subset_or_fail(face_, input.get());
  if (!subset) throw vcl::Exception("não foi possível incluir a fonte " + name_ + " no documento");
  hb_blob_t* blob = hb_face_reference_blob(subset);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  std::string program(data ? data : "", data ? length : 0);
  hb_blob_destroy(blob);
  hb_face_destroy(subset);
  return program;
}

// The font object goes under the caller's number; its four parts get numbers reserved here before
// any is written, so each dictionary can refer to the others.
void Face::WriteTo(File& file, int number) const {
  const std::string program = SubsetProgram();
  const std::string base = SubsetTag() + "+" + name_;
  const int cid_font = file.Reserve();
  const int descriptor = file.Reserve();
  const int font_file = file.Reserve();
  const int to_unicode = file.Reserve();
  const double em = units_;

  file.Object(number, Dictionary()
                          .Name("Type", "Font")
                          .Name("Subtype", "Type0")
                          .Name("BaseFont", base)
                          .Name("Encoding", "Identity-H")
                          .Put("DescendantFonts", Array().Ref(cid_font))
                          .Ref("ToUnicode", to_unicode));
  file.Object(cid_font, Dictionary()
                            .Name("Type", "Font")
                            .Name("Subtype", "CIDFontType2")
                            .Name("BaseFont", base)
                            .Put("CIDSystemInfo", Dictionary()
                                                      .Text("Registry", "Adobe")
                                                      .Text("Ordering", "Identity")
                                                      .Integer("Supplement", 0))
                            .Ref("FontDescriptor", descriptor)
                            .Name("CIDToGIDMap", "Identity")
                            .Put("W", Widths()));
  Array bbox;
  // Corners in font units become thousandths of an em: -200 on a 2048-unit em gives about -97.7.
  for (int corner : bbox_) bbox.Number(corner * 1000 / em, 0);
  file.Object(descriptor, Dictionary()
                              .Name("Type", "FontDescriptor")
                              .Name("FontName", base)
                              .Integer("Flags", 32)
                              .Put("FontBBox", bbox)
                              .Integer("ItalicAngle", 0)
                              .Number("Ascent", ascent_ * 1000, 0)
                              .Number("Descent", descent_ * 1000, 0)
                              .Number("CapHeight", cap_height_ * 1000, 0)
                              .Integer("StemV", 80)
                              .Ref("FontFile2", font_file));
  // Length1 is the font program's size before the stream is compressed.
  file.Stream(font_file, Dictionary().Integer("Length1", static_cast<long long>(program.size())),
              program, true);
  file.Stream(to_unicode, Dictionary(), ToUnicode(), true);
}

}  // namespace printworks::pdf
