// The html rendering: a printable page on the report's column grid. The
// whole report is one table whose columns are the grid's, so that every
// section's cells line up with the column headings above them; a cell
// spans the grid columns it covers. Print CSS gives the layout's paper,
// orientation and margins; zebra sections are shaded alternately; a page end
// breaks the printed page. Every text from the report or the data is escaped.
//
// A column-heading band starts a new table on the same columns, with the
// heading in its <thead>, so that a browser's print repeats it on top of
// every page the rows under it continue on; the group heading bands kept
// with it (a sign's line, a property type) go into that <thead> too. Rows
// are never split, and a band kept with the next one does not end a page.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "host/printworks/band.h"
#include "host/printworks/buffered_output.h"
#include "host/printworks/html_text.h"
#include "host/printworks/lines.h"
#include "host/printworks/sink.h"

namespace printworks {

void AppendHtmlEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendHtmlEscaped(out, text);
  return out;
}


namespace {

// A printed value: escaped, its line breaks kept as breaks.
void AppendEscaped(std::string& out, std::string_view text) {
  bool first = true;
  ForEachLine(text, [&out, &first](std::string_view line) {
    if (!first) out += "<br>";
    first = false;
    AppendHtmlEscaped(out, line);
  });
}

std::string Style(const TnLayout& layout) {
  const LayoutPage& page = layout.page;
  auto mm = [](double v) { return std::to_string(static_cast<int>(v)) + "mm"; };
  return std::string("@page{size:A4 ") + (page.landscape ? "landscape" : "portrait") +
         ";margin:" + mm(page.margin_top) + " " + mm(page.margin_right) + " " +
         mm(page.margin_bottom) + " " + mm(page.margin_left) + "}"
         "body{font-family:'DejaVu Sans',sans-serif;font-size:" +
         std::to_string(page.font_size) +
         "pt;margin:1.5em}"
         "h1{font-size:13pt;margin:0 0 .2em}"
         ".heading{margin:0}"
         "header{margin-bottom:.6em;border-bottom:1px solid #444}"
         "table{border-collapse:collapse;table-layout:fixed;width:100%}"
         "td,th{padding:1px 0;vertical-align:top;text-align:left;overflow:hidden;"
         "white-space:pre-wrap;font-weight:normal}"
         "th,tr.b td,td.b{font-weight:bold}"
         "tr.h th{border-bottom:1px solid #444}"
         "thead{display:table-header-group;break-inside:avoid}"
         "tr{break-inside:avoid}tr.kn{break-after:avoid}"
         "tr.ra td{border-top:1px solid #444}tr.rb td{border-bottom:1px solid #444}"
         ".r{text-align:right}.c{text-align:center}"
         "tr.zebra td{background:#e6e6e6}"
         "td.sig div{border-top:1px solid #000;margin:3em 6% 0}td.sig{text-align:center}"
         ".page-end{break-after:page;page-break-after:always}"
         ".error{color:#a00}"
         "@media print{body{margin:0}tr.zebra td{-webkit-print-color-adjust:exact;"
         "print-color-adjust:exact}}"
         // On a narrow screen the table keeps the width its columns need
         // and the page scrolls sideways, rather than cutting every cell;
         // the printed page keeps the paper's width.
         "@media screen{table{min-width:" +
         std::to_string(GridBoundaries(layout).back()) + "ch}}";
}

class HtmlPages : public BandConsumer {
 public:
  bool UsesOutlines() const override { return false; }
  HtmlPages(std::ostream& out, const TnLayout& layout)
      : output_(out), title_(layout.title), edges_(GridBoundaries(layout)) {
    buf_ += "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    AppendEscaped(buf_, title_);
    buf_ += "</title>\n<style>";
    buf_ += Style(layout);
    buf_ += "</style>\n</head>\n<body>\n";
    const int width = edges_.back();
    colgroup_ = "<colgroup>";
    for (size_t i = 0; i + 1 < edges_.size(); ++i) {
      const double share = 100.0 * (edges_[i + 1] - edges_[i]) / width;
      colgroup_ += "<col style=\"width:" + std::to_string(share) + "%\">";
    }
    colgroup_ += "</colgroup>\n";
  }

  void OnHeading(const std::vector<std::string>& lines) override { heading_ = lines; }

  void OnBand(const Band& band) override {
    if (!page_open_) OpenPage();
    const bool heading = band.kind == Band::Kind::kHeading;
    if (heading) {
      OpenTable(band.space_before + (kept_.empty() ? 0 : kept_.front().space_before), true);
      buf_ += "<thead>\n";
      for (const Band& kept : kept_) AppendRow(kept, false);
      kept_.clear();
      AppendRow(band, false);
      buf_ += "</thead>\n<tbody>\n";
    } else if (band.keep_with_next && band.kind == Band::Kind::kSection) {
      kept_.push_back(band);  // waits: it may head the next table
    } else {
      FlushKept();
      AppendRow(band, true);
    }
    output_.FlushIfFull();
  }

  void OnPageEnd() override {
    if (!page_open_) return;
    FlushKept();
    ClosePage();
    buf_ += "<div class=\"page-end\"></div>\n";
  }

  void Finish() override {
    if (page_open_) {
      FlushKept();
      ClosePage();
    }
    buf_ += "</body>\n</html>\n";
    output_.FlushAll();
  }

 private:
  size_t Column(int x) const {
    auto it = std::lower_bound(edges_.begin(), edges_.end(), x);
    return static_cast<size_t>(it - edges_.begin());
  }

  // One band as a table row; `space` puts the blank lines before it as a row
  // of their own (a heading's go before its table).
  void AppendRow(const Band& band, bool space) {
    if (!table_open_) OpenTable(0, false);
    const bool heading = band.kind == Band::Kind::kHeading;
    if (space && band.space_before > 0) {
      buf_ += "<tr><td colspan=\"" + std::to_string(edges_.size() - 1) + "\" style=\"height:" +
              std::to_string(band.space_before * 1.2) + "em\"></td></tr>\n";
    }
    buf_ += "<tr class=\"";
    buf_ += heading ? "h" : band.kind == Band::Kind::kMessage ? "m" : "row";
    buf_ += " s" + std::to_string(band.section);
    if (band.shade) buf_ += " zebra";
    if (band.bold) buf_ += " b";
    if (band.rule_above) buf_ += " ra";
    if (band.rule_below) buf_ += " rb";
    if (band.keep_with_next) buf_ += " kn";
    if (band.kind == Band::Kind::kMessage && band.bold) buf_ += " error";
    buf_ += "\"";
    if (band.size > 0) buf_ += " style=\"font-size:" + std::to_string(band.size) + "pt\"";
    buf_ += ">";
    size_t at = 0;  // the next grid column to fill
    std::vector<const BandCell*> cells;
    for (const BandCell& cell : band.cells) cells.push_back(&cell);
    std::stable_sort(cells.begin(), cells.end(),
                     [](const BandCell* a, const BandCell* b) { return a->x < b->x; });
    const char* tag = heading ? "th" : "td";
    for (const BandCell* cell : cells) {
      const size_t first = Column(cell->x);
      const size_t last = std::max(first + 1, Column(cell->x + cell->width));
      if (first < at) continue;  // overlaps the cell before: not drawable in a grid
      if (first > at) buf_ += "<" + std::string(tag) + " colspan=\"" + std::to_string(first - at) + "\"></" + tag + ">";
      buf_ += "<";
      buf_ += tag;
      if (last - first > 1) buf_ += " colspan=\"" + std::to_string(last - first) + "\"";
      std::string classes;
      if (cell->align == Align::kRight) classes += " r";
      if (cell->align == Align::kCenter) classes += " c";
      if (cell->bold) classes += " b";
      if (cell->signature) classes += " sig";
      if (!classes.empty()) buf_ += " class=\"" + classes.substr(1) + "\"";
      buf_ += ">";
      if (cell->signature) buf_ += "<div></div>";
      AppendEscaped(buf_, cell->text);
      buf_ += "</";
      buf_ += tag;
      buf_ += ">";
      at = last;
    }
    buf_ += "</tr>\n";
  }

  // Kept bands that no heading came after: rows like any other.
  void FlushKept() {
    for (const Band& kept : kept_) AppendRow(kept, true);
    kept_.clear();
  }

  void OpenPage() {
    page_open_ = true;
    buf_ += "<div class=\"page\">\n<header>\n";
    if (!title_.empty()) {
      buf_ += "<h1>";
      AppendEscaped(buf_, title_);
      buf_ += "</h1>\n";
    }
    for (const std::string& line : heading_) {
      buf_ += "<p class=\"heading\">";
      AppendEscaped(buf_, line);
      buf_ += "</p>\n";
    }
    buf_ += "</header>\n";
  }

  // A table on the grid's columns; with a head, the caller writes its
  // <thead> and opens the <tbody>.
  void OpenTable(double space_before, bool with_head) {
    CloseTable();
    table_open_ = true;
    buf_ += "<table";
    if (space_before > 0) {
      buf_ += " style=\"margin-top:" + std::to_string(space_before * 1.2) + "em\"";
    }
    buf_ += ">\n" + colgroup_;
    if (!with_head) buf_ += "<tbody>\n";
  }

  void CloseTable() {
    if (!table_open_) return;
    buf_ += "</tbody>\n</table>\n";
    table_open_ = false;
  }

  void ClosePage() {
    CloseTable();
    buf_ += "</div>\n";
    page_open_ = false;
  }

  BufferedOutput output_;
  std::string& buf_ = output_.Text();  // what is written goes here
  const std::string title_;
  const std::vector<int> edges_;
  std::string colgroup_;
  std::vector<std::string> heading_;
  std::vector<Band> kept_;  // bands kept with the next one, not yet written
  bool page_open_ = false;
  bool table_open_ = false;
};

class HtmlSink : public ForwardingSink {
 public:
  HtmlSink(std::ostream& out, const TnLayout& layout, std::vector<int> zebra)
      : pages_(out, layout) {
    SetTarget(MakeBandSink(layout, std::move(zebra), pages_));
  }

 private:
  HtmlPages pages_;
};

}  // namespace

std::unique_ptr<TnReportSink> MakeHtmlSink(std::ostream& out, const TnLayout& layout,
                                           std::vector<int> zebra) {
  return std::make_unique<HtmlSink>(out, layout, std::move(zebra));
}

}  // namespace printworks
