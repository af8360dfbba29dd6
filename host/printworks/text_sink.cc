// The text rendering: a readable page on the report's column grid. Each page
// opens with the title and the office heading as they are when the page's
// first band prints; every band's cells sit at their grid columns (a value
// longer than its column pushes the rest of the line to the right, never
// cut); a column-heading band is a line of captions over a rule; a page end
// closes the page with a rule.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "host/printworks/band.h"
#include "host/printworks/sink.h"
#include "host/vcl/strings.h"

namespace printworks {

namespace {

constexpr size_t kFlushAt = 1 << 16;
constexpr size_t kMinRule = 80;

void TrimTrailingBlanks(std::string& line) {
  size_t end = line.find_last_not_of(' ');
  line.erase(end == std::string::npos ? 0 : end + 1);
}

// Words into lines of at most `width` characters (a longer word stands
// alone); a line that fits stays as it is.
std::vector<std::string> WrapWords(const std::string& text, size_t width) {
  std::vector<std::string> out;
  for (const std::string& paragraph : CellLines(text)) {
    if (vcl::Utf8Length(paragraph) <= width) {
      out.push_back(paragraph);
      continue;
    }
    std::string line;
    size_t line_len = 0;
    for (const std::string& word : vcl::Split(paragraph, " ")) {
      if (word.empty()) continue;
      const size_t len = vcl::Utf8Length(word);
      if (line_len > 0 && line_len + 1 + len > width) {
        out.push_back(line);
        line.clear();
        line_len = 0;
      }
      if (line_len > 0) {
        line += ' ';
        ++line_len;
      }
      line += word;
      line_len += len;
    }
    out.push_back(line);
  }
  return out;
}

class TextPages : public BandConsumer {
 public:
  TextPages(std::ostream& out, const std::string& title, int grid_width)
      : out_(out), title_(title), grid_width_(static_cast<size_t>(grid_width)) {}
  ~TextPages() override { Flush(); }

  void OnHeading(const std::vector<std::string>& lines) override { heading_ = lines; }

  void OnBand(const Band& band) override {
    if (!page_open_) OpenPage();
    for (int i = 0; i < static_cast<int>(std::lround(band.space_before)); ++i) Line("");
    if (band.rule_above) Line(std::string(grid_width_, '-'));
    if (band.kind == Band::Kind::kHeading) {
      std::string line = Row(band, 0, true);
      const size_t rule = std::min<size_t>(vcl::Utf8Length(line), 400);
      Line(std::move(line));
      Line(std::string(rule, '-'));
    } else {
      cells_.clear();
      size_t rows = 1;
      for (const BandCell& cell : band.cells) {
        if (cell.signature) {
          std::vector<std::string> lines{"", "", std::string(static_cast<size_t>(cell.width), '_')};
          for (std::string& l : CellLines(cell.text)) lines.push_back(std::move(l));
          cells_.push_back(std::move(lines));
        } else {
          cells_.push_back(cell.wrap ? WrapWords(cell.text, std::max(cell.width, 1))
                                     : CellLines(cell.text));
        }
        rows = std::max(rows, cells_.back().size());
      }
      for (size_t r = 0; r < rows; ++r) Line(Row(band, r, false));
    }
    if (band.rule_below && band.kind != Band::Kind::kHeading) {
      Line(std::string(grid_width_, '-'));
    }
    if (buf_.size() >= kFlushAt) Flush();
  }

  void OnPageEnd() override {
    if (page_open_) ClosePage();
  }

  void Finish() override {
    if (page_open_) ClosePage();
    Flush();
    out_.flush();
  }

 private:
  // Row `r` of a band: each cell's text at its column, pushed right past a
  // longer value before it. Heading rows take the captions, padded to their
  // widths but for the last, so that the rule under them is as long.
  std::string Row(const Band& band, size_t r, bool heading) {
    std::string line;
    size_t len = 0;
    for (size_t i = 0; i < band.cells.size(); ++i) {
      const BandCell& cell = band.cells[i];
      const std::string* text = nullptr;
      if (heading) {
        text = &cell.text;
      } else if (r < cells_[i].size()) {
        text = &cells_[i][r];
      }
      const std::string empty;
      const std::string& value = text ? *text : empty;
      const size_t value_len = vcl::Utf8Length(value);
      size_t start = static_cast<size_t>(cell.x);
      if (i > 0 && len + kColumnGap > start) start = len + kColumnGap;
      const size_t width = static_cast<size_t>(cell.width);
      size_t lead = 0;
      if (value_len < width && cell.align == Align::kRight) lead = width - value_len;
      if (value_len < width && cell.align == Align::kCenter) lead = (width - value_len) / 2;
      line.append(start - std::min(start, len) + lead, ' ');
      line += value;
      len = std::max(len, start) + lead + value_len;
      if (heading && i + 1 < band.cells.size() && lead + value_len < width) {
        line.append(width - lead - value_len, ' ');
        len += width - lead - value_len;
      }
    }
    if (!heading) TrimTrailingBlanks(line);
    return line;
  }

  void OpenPage() {
    if (pages_ > 0) Line("");
    ++pages_;
    page_open_ = true;
    widest_ = 0;
    if (!title_.empty()) {
      Line(title_);
      Line(std::string(std::min<size_t>(vcl::Utf8Length(title_), 200), '='));
    }
    for (const std::string& line : heading_) Line(line);
    Line("");
  }

  void ClosePage() {
    Line(std::string(std::max(widest_, kMinRule), '-'));
    page_open_ = false;
  }

  void Line(std::string line) {
    TrimTrailingBlanks(line);
    widest_ = std::max(widest_, vcl::Utf8Length(line));
    buf_ += line;
    buf_ += '\n';
  }

  void Flush() {
    if (buf_.empty()) return;
    out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    buf_.clear();
  }

  std::ostream& out_;
  const std::string title_;
  const size_t grid_width_;
  std::vector<std::string> heading_;
  std::vector<std::vector<std::string>> cells_;
  std::string buf_;
  bool page_open_ = false;
  int pages_ = 0;
  size_t widest_ = 0;
};

// The band builder in front of the text pages; both live as long as the sink.
class TextSink : public ForwardingSink {
 public:
  TextSink(std::ostream& out, const TnLayout& layout, std::vector<int> zebra)
      : pages_(out, layout.title, MakeGrid(layout).width) {
    SetTarget(MakeBandSink(layout, std::move(zebra), pages_));
  }

 private:
  TextPages pages_;
};

}  // namespace

std::unique_ptr<TnReportSink> MakeTextSink(std::ostream& out, const TnLayout& layout) {
  return std::make_unique<TextSink>(out, layout, std::vector<int>());
}

}  // namespace printworks
