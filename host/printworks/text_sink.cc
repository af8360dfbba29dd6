// The text rendering: a readable page on the report's column grid. Each page
// opens with the title and the office heading as they are when the page's
// first band prints; every band's cells sit at their grid columns (a value
// longer than its column pushes the rest of the line to the right, never
// cut); a column-heading band is a line of captions over a rule; a page end
// closes the page with a rule.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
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

// Whether `text` is one line of ASCII characters (no '\n', no byte of 0x80
// or more), as most printed values are: then its length is its size. Eight
// bytes at a time.
bool IsOneAsciiLine(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    const uint64_t newline = word ^ ('\n' * kOnes);
    if (((word | ((newline - kOnes) & ~newline)) & kHigh) != 0) return false;
  }
  for (; i < n; ++i) {
    if (p[i] == '\n' || static_cast<unsigned char>(p[i]) >= 0x80) return false;
  }
  return true;
}

// The lines of one cell, each with its length in characters. A line that is
// a piece of the band's own text is kept as a view of it (nearly every line:
// the band outlives the cell's use); a line made up here is kept in a string
// of its own. The lists and strings are kept from band to band and
// overwritten, so that printing a band reuses their buffers.
class CellText {
 public:
  struct Line {
    std::string_view view;
    const std::string* made = nullptr;  // the line's text when made up here
    size_t length = 0;
    std::string_view Text() const { return made ? std::string_view(*made) : view; }
  };

  void Clear() {
    lines_.clear();
    made_used_ = 0;
  }
  void Add(std::string_view view, size_t length) { lines_.push_back({view, nullptr, length}); }
  void Add(std::string_view view) { Add(view, vcl::Utf8Length(view)); }
  // A new line made up here, empty; the caller fills it and gives its length.
  std::string& Make() {
    if (made_used_ == made_.size()) made_.emplace_back();  // a deque: earlier lines stay put
    std::string& line = made_[made_used_++];
    line.clear();
    lines_.push_back({{}, &line, 0});
    return line;
  }
  void SetLastLength(size_t length) { lines_.back().length = length; }
  // The text's lines, split at '\n'; always at least one.
  void AddLines(std::string_view text) {
    if (IsOneAsciiLine(text)) {
      Add(text, text.size());
      return;
    }
    ForEachLine(text, [this](std::string_view line) { Add(line); });
  }
  // Drops the lines from `count` on.
  void Truncate(size_t count) { lines_.resize(count); }
  size_t size() const { return lines_.size(); }
  const Line& operator[](size_t i) const { return lines_[i]; }

 private:
  std::vector<Line> lines_;
  std::deque<std::string> made_;
  size_t made_used_ = 0;
};

// Words into lines of at most `width` characters, as views of the paragraph:
// false, with nothing added, when a line would not be a piece of it (words
// apart by more than one blank, or a word of no characters).
bool WrapAsViews(std::string_view paragraph, size_t width, CellText& out) {
  const size_t first = out.size();
  size_t begin = 0, end = 0, line_len = 0;
  size_t at = 0;
  while (at <= paragraph.size()) {
    size_t blank = paragraph.find(' ', at);
    if (blank == std::string_view::npos) blank = paragraph.size();
    const size_t word_at = at;
    const size_t word_size = blank - at;
    at = blank + 1;
    if (word_size == 0) continue;
    const size_t len = vcl::Utf8Length(paragraph.substr(word_at, word_size));
    if (len == 0) {
      out.Truncate(first);
      return false;
    }
    if (line_len > 0 && line_len + 1 + len > width) {
      out.Add(paragraph.substr(begin, end - begin), line_len);
      line_len = 0;
    }
    if (line_len == 0) {
      begin = word_at;
      line_len = len;
    } else if (word_at == end + 1) {
      line_len += 1 + len;
    } else {
      out.Truncate(first);
      return false;
    }
    end = word_at + word_size;
  }
  out.Add(paragraph.substr(begin, end - begin), line_len);
  return true;
}

// The same, each line made up word by word: blanks between words become one.
void WrapByWords(std::string_view paragraph, size_t width, CellText& out) {
  std::string* line = &out.Make();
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
      out.SetLastLength(line_len);
      line = &out.Make();
      line_len = 0;
    }
    if (line_len > 0) {
      *line += ' ';
      ++line_len;
    }
    *line += word;
    line_len += len;
  }
  out.SetLastLength(line_len);
}

// Words into lines of at most `width` characters (a longer word stands
// alone); a line that fits stays as it is. Words are separated by blanks.
void WrapWords(std::string_view text, size_t width, CellText& out) {
  if (IsOneAsciiLine(text) && text.size() <= width) {
    out.Add(text, text.size());
    return;
  }
  ForEachLine(text, [width, &out](std::string_view paragraph) {
    const size_t length = vcl::Utf8Length(paragraph);
    if (length <= width) {
      out.Add(paragraph, length);
    } else if (!WrapAsViews(paragraph, width, out)) {
      WrapByWords(paragraph, width, out);
    }
  });
}

class TextPages : public BandConsumer {
 public:
  bool UsesOutlines() const override { return false; }
  TextPages(std::ostream& out, const std::string& title, int grid_width)
      : output_(out), title_(title), grid_width_(static_cast<size_t>(grid_width)) {}

  void OnHeading(const std::vector<std::string>& lines) override { heading_ = lines; }

  void OnBand(const Band& band) override {
    if (!page_open_) OpenPage();
    for (int i = 0; i < static_cast<int>(std::lround(band.space_before)); ++i) Line("");
    if (band.rule_above) Rule(grid_width_);
    if (band.kind == Band::Kind::kHeading) {
      heading_line_.clear();
      const size_t len = Row(band, 0, true, heading_line_);
      Line(heading_line_);
      Rule(std::min<size_t>(len, 400));
    } else {
      if (cells_.size() < band.cells.size()) cells_.resize(band.cells.size());
      size_t rows = 1;
      for (size_t i = 0; i < band.cells.size(); ++i) {
        const BandCell& cell = band.cells[i];
        CellText& lines = cells_[i];
        lines.Clear();
        if (cell.signature) {
          lines.Add({}, 0);
          lines.Add({}, 0);
          lines.Make().assign(static_cast<size_t>(cell.width), '_');
          lines.SetLastLength(static_cast<size_t>(cell.width));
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
      size_t value_len = 0;
      if (heading) {
        value = cell.text;
        value_len = vcl::Utf8Length(value);
      } else if (r < cells_[i].size()) {
        value = cells_[i][r].Text();
        value_len = cells_[i][r].length;
      }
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
  std::string heading_line_;     // a heading band's captions, reused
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
