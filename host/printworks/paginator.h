// Pagination: lays bands out on pages of a fixed size. A band is never
// split, except one with a wrapping cell, which flows line by line onto the
// next page; a band that must stay with the next one (a group heading, a
// column-heading band) moves with it to a new page; the last column-heading
// band is repeated on top of every page on which the rows under it continue;
// a page end closes the page.
//
// Pages are laid out in one pass and written in a second, so that every page
// can say how many pages there are: the first pass keeps a compact record of
// the placed bands in a temporary file, the second reads it back and hands
// each page to a page writer. Memory stays flat however long the report.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/printworks/band.h"

namespace printworks {

// Page size and the fixed parts of every page, in points.
struct PageGeometry {
  double width = 595.276, height = 841.89;  // A4 portrait
  double margin_top = 34, margin_right = 34, margin_bottom = 34, margin_left = 42;
  double font_size = 8.5;
  double title_size = 13;
  double header_gap = 8;     // under the header's rule
  double footer_height = 16;
  double grid_width = 80;    // the grid, in characters: sets a character's width

  static PageGeometry For(const LayoutPage& page, int grid_width);
  double LineHeight(double size) const { return (size > 0 ? size : font_size) * 1.3; }
  double HeadingLineHeight() const { return LineHeight(font_size); }
  double HeaderHeight(size_t heading_lines) const {
    return title_size * 1.4 + static_cast<double>(heading_lines) * HeadingLineHeight() + header_gap;
  }
  double BodyTop(size_t heading_lines) const { return margin_top + HeaderHeight(heading_lines); }
  double BodyBottom() const { return height - margin_bottom - footer_height; }
  double ContentWidth() const { return width - margin_left - margin_right; }
  double Unit() const { return ContentWidth() / grid_width; }  // one grid character
};

// Breaks a text into the lines that fit a width (points) in a font size.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual std::vector<std::string> Wrap(std::string_view text, double width, double size,
                                        bool bold) = 0;
};

// A band as laid out: each cell's lines, and how many lines the band is tall.
struct LaidCell {
  int x = 0, width = 0;  // grid characters
  Align align = Align::kLeft;
  bool bold = false;
  bool signature = false;
  std::vector<std::string> lines;
};

struct LaidBand : BandLook {
  Band::Kind kind = Band::Kind::kSection;
  int section = 0;
  bool flows = false;       // has a wrapped text of several lines
  bool splittable = false;  // may break between lines: a flowing text alone
  std::string outline;
  std::vector<LaidCell> cells;
  int rows = 1;
};

// Rows a signature cell takes: room to sign, the line, the name under it.
constexpr int kSignatureRows = 4;

// The space above and below a band's text, in points: more around a heading
// and a band with rules, so that the rules clear the text. The paginator
// sizes a band with it and the page writer draws it so.
inline double BandPadding(const LaidBand& band) {
  return band.kind == Band::Kind::kHeading || band.rule_above || band.rule_below ? 2.0 : 0.8;
}

class PageWriter {
 public:
  virtual ~PageWriter() = default;
  // `total` is the document's page count, or 0 when the writer takes
  // pages unnumbered (below).
  virtual void BeginPage(int number, int total, const std::vector<std::string>& heading) = 0;
  // A band, or the part of a flowing band that is on this page, its top at
  // `y` (points from the page's top).
  virtual void DrawBand(const LaidBand& band, double y) = 0;
  // The same, for a writer that can keep the band as it is.
  virtual void TakeBand(LaidBand&& band, double y) { DrawBand(band, y); }
  virtual void EndPage() = 0;
  virtual void Finish(int pages) = 0;
  // True when the writer can draw a page before the page count is known
  // (it fills the count in at Finish): each page is then handed over as
  // soon as it is closed, rather than all of them after the last.
  virtual bool TakesPagesUnnumbered() const { return false; }
};

class Paginator : public BandConsumer {
 public:
  Paginator(const PageGeometry& geometry, TextMeasure& measure, PageWriter& writer);
  ~Paginator() override;

  void OnHeading(const std::vector<std::string>& lines) override;
  void OnBand(const Band& band) override;
  void OnPageEnd() override;
  void Finish() override;

  int Pages() const { return pages_; }

 private:
  LaidBand Lay(const Band& band);
  double Height(const LaidBand& band, int from, bool at_top) const;
  void FlushPending();
  void Place(const LaidBand& band);
  void OpenPage(const LaidBand* next);
  void ClosePage();
  void Record(const LaidBand& band, int from, int to, double y);
  void Replay();
  static LaidBand Part(const LaidBand& band, int from, int to);

  PageGeometry geometry_;
  TextMeasure& measure_;
  PageWriter& writer_;
  std::FILE* record_ = nullptr;
  std::string buffer_;
  std::vector<LaidBand> pending_;
  std::vector<std::string> heading_;
  std::unique_ptr<LaidBand> last_heading_;
  bool page_open_ = false;
  bool page_empty_ = true;
  double y_ = 0;
  int pages_ = 0;
  const bool streaming_;
};

}  // namespace printworks
