// Bands: what one section print puts on the page, resolved to texts on the
// report's column grid. The band builder is the sink the engine talks to for
// the page renderings (pdf, text, html, spreadsheets); it turns each section
// print, column-heading line, footer and message into a band and hands it on
// to a band consumer, which lays bands out in its own medium.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/printworks/layout.h"
#include "host/printworks/render.h"
#include "host/printworks/sink.h"

namespace printworks {

// The report's column grid in character units: every column's start and
// width. Columns are two characters apart. A layout without a grid gets one
// built from the widths of its table sections' items.
struct GridColumn {
  int x = 0;
  int width = 0;
  std::string caption;
  Align align = Align::kLeft;
  ValueType type = ValueType::kText;
  std::string picture;
};

struct Grid {
  std::vector<GridColumn> columns;  // empty for a layout without a grid
  int width = 80;                   // the whole grid, in characters
};

constexpr int kColumnGap = 2;

Grid MakeGrid(const TnLayout& layout);

// Where the cells of the layout's table sections begin and end, in grid
// characters, sorted, from 0 to the grid's width: the columns of a rendering
// that lines every section up on one table (html).
std::vector<int> GridBoundaries(const TnLayout& layout);

// The columns of a spreadsheet of the report: the grid's, or for a layout
// without one, a column wherever a table section's item starts (captioned by
// the first item starting there).
std::vector<GridColumn> SheetGrid(const TnLayout& layout);

struct BandCell {
  int column = -1;  // first grid column it covers (-1: none, e.g. a lines band)
  int span = 1;
  int x = 0;        // start and width in grid characters
  int width = 0;
  Align align = Align::kLeft;
  bool bold = false;
  bool wrap = false;       // flows over lines within its width
  bool signature = false;  // a line to sign on, with `text` under it
  std::string text;        // lines separated by '\n'
};

// The lines of a cell's text (split at '\n'); always at least one.
std::vector<std::string> CellLines(const std::string& text);

struct Band : BandLook {
  enum class Kind : unsigned char { kSection, kHeading, kMessage };
  Kind kind = Kind::kSection;
  int section = 0;
  std::vector<BandCell> cells;
  std::string outline;           // bookmark text; empty: none
};

// Where bands go, in print order.
class BandConsumer {
 public:
  virtual ~BandConsumer() = default;
  // The office heading values (the layout's heading parameters) changed;
  // pages opened from now on show these lines.
  virtual void OnHeading(const std::vector<std::string>& lines) = 0;
  virtual void OnBand(const Band& band) = 0;
  // Whether the bands' bookmark texts (Band::outline) are used; when not,
  // they are left empty rather than worked out for every band.
  virtual bool UsesOutlines() const { return true; }
  // RepEndOfPage(True): the next band starts a new page.
  virtual void OnPageEnd() = 0;
  virtual void Finish() = 0;
};

// A sink that hands every event to another one: the front of a rendering
// that owns its band builder and what the bands go to.
class ForwardingSink : public TnReportSink {
 public:
  void OnSet(const std::string& n, const std::string& v) override { target_->OnSet(n, v); }
  void OnSection(int s, const TnpqPowerParam& p, const vcl::TClientDataSet* r) override {
    target_->OnSection(s, p, r);
  }
  void OnProgress(int current, int total) override { target_->OnProgress(current, total); }
  void OnPageEnd() override { target_->OnPageEnd(); }
  void OnCaption(const std::string& o, const std::string& t) override { target_->OnCaption(o, t); }
  void OnError(const std::string& message) override { target_->OnError(message); }
  void OnForm(const TnpqPowerParam& params) override { target_->OnForm(params); }
  void Finish() override { target_->Finish(); }

 protected:
  void SetTarget(std::unique_ptr<TnReportSink> target) { target_ = std::move(target); }

 private:
  std::unique_ptr<TnReportSink> target_;
};

// A sink that builds bands for `consumer` from the engine's events.
// `zebra`: the sections shaded alternately.
std::unique_ptr<TnReportSink> MakeBandSink(const TnLayout& layout, std::vector<int> zebra,
                                           BandConsumer& consumer);

}  // namespace printworks
