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
#include <string_view>
#include <vector>

#include "host/printworks/band.h"
#include "host/printworks/buffered_output.h"
#include "host/printworks/lines.h"
#include "host/printworks/sink.h"
#include "host/vcl/strings.h"

namespace printworks {

namespace {

constexpr size_t kMinRule = 80;

// The lines of one cell. The strings are kept from band to band and
// overwritten, so that printing a band reuses their buffers.
class CellText {
 public:
  void Clear() { count_ = 0; }
  std::string& Add() {
    if (count_ == lines_.size()) lines_.emplace_back();
    std::string& line = lines_[count_++];
    line.clear();
    return line;
  }
  void Add(std::string_view text) { Add().assign(text); }
  // The text's lines, split at '\n'; always at least one.
  void AddLines(std::string_view text) {
    ForEachLine(text, [this](std::string_view line) { Add(line); });
  }
  size_t size() const { return count_; }
  const std::string& operator[](size_t i) const { return lines_[i]; }

 private:
  std::vector<std::string> lines_;
  size_t count_ = 0;
};

// Words into lines of at most `width` characters (a longer word stands
// alone); a line that fits stays as it is. Words are separated by blanks.
void WrapWords(std::string_view text, size_t width, CellText& out) {
  ForEachLine(text, [width, &out](std::string_view paragraph) {
    if (vcl::Utf8Length(paragraph) <= width) {
      out.Add(paragraph);
    } else {
      std::string* line = &out.Add();
      size_t line_len = 0;
      size_t at = 0;
      while (at <= paragraph.size()) {
        size_t blank = paragraph.find(' ', at);
        if (blank == std::string_view::npos) blank = paragraph.size();
        const std::string_view word = paragraph.substr(at, blank - at);
        at = blank + 1;
        if (word.empty()) continue;
        const size_t len = vcl::Utf8Length(word);
        if (line_len > 0 && line_len + 1 + len > width) {
          line = &out.Add();
          line_len = 0;
        }
        if (line_len > 0) {
          *line += ' ';
          ++line_len;
        }
        *line += word;
        line_len += len;
      }
    }
  });
}

class TextPages : public BandConsumer {
 public:
  TextPages(std::ostream& out, const std::string& title, int grid_width)
      : output_(out), title_(title), grid_width_(static_cast<size_t>(grid_width)) {}

  void OnHeading(const std::vector<std::string>& lines) override { heading_ = lines; }

  void OnBand(const Band& band) override {
    if (!page_open_) OpenPage();
    for (int i = 0; i < static_cast<int>(std::lround(band.space_before)); ++i) Line("");
    if (band.rule_above) Rule(grid_width_);
    if (band.kind == Band::Kind::kHeading) {
      std::string line;
      const size_t len = Row(band, 0, true, line);
      Line(line);
      Rule(std::min<size_t>(len, 400));
    } else {
      if (cells_.size() < band.cells.size()) cells_.resize(band.cells.size());
      size_t rows = 1;
      for (size_t i = 0; i < band.cells.size(); ++i) {
        const BandCell& cell = band.cells[i];
        CellText& lines = cells_[i];
        lines.Clear();
        if (cell.signature) {
          lines.Add();
          lines.Add();
          lines.Add().assign(static_cast<size_t>(cell.width), '_');
          lines.AddLines(cell.text);
        } else if (cell.wrap) {
          WrapWords(cell.text, static_cast<size_t>(std::max(cell.width, 1)), lines);
        } else {
          lines.AddLines(cell.text);
        }
        rows = std::max(rows, lines.size());
      }
      for (size_t r = 0; r < rows; ++r) RowLine(band, r);
    }
    if (band.rule_below && band.kind != Band::Kind::kHeading) Rule(grid_width_);
    output_.FlushIfFull();
  }

  void OnPageEnd() override {
    if (page_open_) ClosePage();
  }

  void Finish() override {
    if (page_open_) ClosePage();
    output_.FlushAll();
  }

 private:
  // Appends row `r` of a band to `line` and gives its length in characters:
  // each cell's text at its column, pushed right past a longer value before
  // it. Heading rows take the captions, padded to their widths but for the
  // last, so that the rule under them is as long.
  size_t Row(const Band& band, size_t r, bool heading, std::string& line) const {
    size_t len = 0;
    for (size_t i = 0; i < band.cells.size(); ++i) {
      const BandCell& cell = band.cells[i];
      std::string_view value;
      if (heading) {
        value = cell.text;
      } else if (r < cells_[i].size()) {
        value = cells_[i][r];
      }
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
    return len;
  }

  // A band's row written straight into the page, without trailing blanks.
  void RowLine(const Band& band, size_t r) {
    const size_t begin = buf_.size();
    size_t len = Row(band, r, false, buf_);
    while (buf_.size() > begin && buf_.back() == ' ') {
      buf_.pop_back();
      --len;
    }
    widest_ = std::max(widest_, len);
    buf_ += '\n';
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
    Rule(std::max(widest_, kMinRule));
    page_open_ = false;
  }

  void Rule(size_t length) {
    widest_ = std::max(widest_, length);
    buf_.append(length, '-');
    buf_ += '\n';
  }

  void Line(std::string_view line) {
    const size_t end = line.find_last_not_of(' ');
    line = line.substr(0, end == std::string_view::npos ? 0 : end + 1);
    widest_ = std::max(widest_, vcl::Utf8Length(line));
    buf_ += line;
    buf_ += '\n';
  }

  BufferedOutput output_;
  std::string& buf_ = output_.Text();  // what is written goes here
  const std::string title_;
  const size_t grid_width_;
  std::vector<std::string> heading_;
  std::vector<CellText> cells_;  // the lines of the band's cells, reused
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
