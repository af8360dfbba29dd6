#include "host/printworks/paginator.h"

#include <gtest/gtest.h>

#include <sstream>

#include "host/printworks/param.h"

namespace printworks {
namespace {

// Words wrapped at one character per grid unit.
class CharMeasure : public TextMeasure {
 public:
  explicit CharMeasure(double unit) : unit_(unit) {}
  std::vector<std::string> Wrap(std::string_view text, double width, double, bool) override {
    const size_t per_line = static_cast<size_t>(width / unit_);
    std::vector<std::string> lines;
    std::istringstream words{std::string(text)};
    std::string word, line;
    while (words >> word) {
      if (!line.empty() && line.size() + 1 + word.size() > per_line) {
        lines.push_back(line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    lines.push_back(line);
    return lines;
  }

 private:
  double unit_;
};

// Each page as a list of "text" (the lines of each band's first cell; a
// shaded band gets a '#' before it, a rule above '^', a rule below '_'
// after it), and the "X/Y" its page was given: a writer that takes pages
// unnumbered (`unnumbered`) learns Y at Finish.
class PageLog : public PageWriter {
 public:
  explicit PageLog(bool unnumbered) : unnumbered_(unnumbered) {}
  bool TakesPagesUnnumbered() const override { return unnumbered_; }
  void BeginPage(int number, int total, const std::vector<std::string>&) override {
    EXPECT_FALSE(open_);
    open_ = true;
    EXPECT_EQ(total == 0, unnumbered_);
    pages.emplace_back();
    given.emplace_back(number, total);
  }
  void DrawBand(const LaidBand& band, double) override {
    EXPECT_TRUE(open_);
    std::string text;
    for (const std::string& line : band.cells.at(0).lines) text += (text.empty() ? "" : "|") + line;
    pages.back().push_back((band.shade ? "#" : "") + std::string(band.rule_above ? "^" : "") +
                           text + (band.rule_below ? "_" : ""));
  }
  void EndPage() override {
    EXPECT_TRUE(open_);
    open_ = false;
  }
  void Finish(int total) override {
    EXPECT_FALSE(open_);
    for (const auto& [number, given_total] : given) {
      numbers.push_back(std::to_string(number) + "/" +
                        std::to_string(unnumbered_ ? total : given_total));
    }
  }

  std::vector<std::vector<std::string>> pages;
  std::vector<std::string> numbers;

 private:
  const bool unnumbered_;
  bool open_ = false;
  std::vector<std::pair<int, int>> given;
};

// Pages that hold exactly five one-line bands.
PageGeometry FiveLinePages() {
  PageGeometry g;
  g.margin_top = g.margin_bottom = g.margin_left = g.margin_right = 0;
  g.title_size = 0;
  g.header_gap = 0;
  g.footer_height = 0;
  g.font_size = 10;
  g.grid_width = 40;
  g.width = 200;  // five points a character
  const double band = g.LineHeight(10) + 1.6;
  g.height = 5 * band + 4;  // a column-heading band and four rows also fit
  return g;
}

Band Row(const std::string& text, int section = 8) {
  Band band;
  band.section = section;
  BandCell cell;
  cell.width = 40;
  cell.text = text;
  band.cells.push_back(cell);
  return band;
}

// Every case runs twice: pages recorded and handed over after the last one
// (the page count known), and handed over as each closes.
class PaginatorTest : public ::testing::TestWithParam<bool> {
 protected:
  PaginatorTest() : measure(5), log(GetParam()), paginator(FiveLinePages(), measure, log) {}
  void Rows(int from, int to) {
    for (int i = from; i <= to; ++i) paginator.OnBand(Row("r" + std::to_string(i)));
  }
  using Pages = std::vector<std::vector<std::string>>;

  CharMeasure measure;
  PageLog log;
  Paginator paginator;
};

TEST_P(PaginatorTest, KeepsABandTogether) {
  Rows(1, 3);
  paginator.OnBand(Row("a\nb\nc"));  // three lines: only two are left
  paginator.Finish();
  EXPECT_EQ(log.pages, (Pages{{"r1", "r2", "r3"}, {"a|b|c"}}));
  EXPECT_EQ(log.numbers, (std::vector<std::string>{"1/2", "2/2"}));
}

TEST_P(PaginatorTest, GroupHeadingIsNeverLeftAloneAtTheFoot) {
  Rows(1, 4);
  Band heading = Row("Tipo: Casa", 9);
  heading.keep_with_next = true;
  paginator.OnBand(heading);
  Rows(5, 5);
  paginator.Finish();
  EXPECT_EQ(log.pages, (Pages{{"r1", "r2", "r3", "r4"}, {"Tipo: Casa", "r5"}}));
}

TEST_P(PaginatorTest, RepeatsColumnHeadingsOnEveryPageTheRowsContinue) {
  Band heading = Row("Código Nome");
  heading.kind = Band::Kind::kHeading;
  heading.keep_with_next = true;
  paginator.OnBand(heading);
  for (int i = 1; i <= 6; ++i) {
    Band row = Row("r" + std::to_string(i));
    row.repeat_headings = true;
    paginator.OnBand(row);
  }
  paginator.OnBand(Row("Total"));  // not a detail row: no heading for it
  paginator.Finish();
  EXPECT_EQ(log.pages, (Pages{{"Código Nome", "r1", "r2", "r3", "r4"},
                              {"Código Nome", "r5", "r6", "Total"}}));
}

TEST_P(PaginatorTest, PageEndStartsANewPageAndNoEmptyOneAtTheEnd) {
  Rows(1, 2);
  paginator.OnPageEnd();
  Rows(3, 3);
  paginator.OnPageEnd();
  paginator.Finish();
  EXPECT_EQ(log.pages, (Pages{{"r1", "r2"}, {"r3"}}));
  EXPECT_EQ(log.numbers.back(), "2/2");
}

TEST_P(PaginatorTest, LongTextFlowsOverTwoPages) {
  Rows(1, 3);
  Band text = Row("one two three four five six seven eight nine ten");
  text.cells[0].width = 12;  // five lines; two are left on the first page
  text.cells[0].wrap = true;
  text.rule_above = text.rule_below = true;  // drawn where the text starts and ends
  paginator.OnBand(text);
  paginator.Finish();
  ASSERT_EQ(log.pages.size(), 2u);
  EXPECT_EQ(log.pages[0].back(), "^one two|three four");
  EXPECT_EQ(log.pages[1], (std::vector<std::string>{"five six|seven eight|nine ten_"}));
  EXPECT_EQ(log.numbers, (std::vector<std::string>{"1/2", "2/2"}));
}

INSTANTIATE_TEST_SUITE_P(RecordedOrAsTheyClose, PaginatorTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AsTheyClose" : "Recorded"; });

// The engine's section prints through the band builder: zebra sections keep
// alternating across a page break.
TEST(BandSinkPaging, ZebraAlternatesAcrossAPageBreak) {
  TnLayout layout = TnLayout::Parse(R"({"sections": {"8": {"items": [{"param": "N", "width": 10}]}}})");
  CharMeasure measure(5);
  PageLog log{false};
  Paginator paginator(FiveLinePages(), measure, log);
  auto sink = MakeBandSink(layout, {8}, paginator);
  TnpqPowerParam params;
  for (int i = 1; i <= 7; ++i) {
    params.SetValues("N", std::to_string(i));
    sink->OnSection(8, params, nullptr);
  }
  sink->Finish();
  using Pages = std::vector<std::vector<std::string>>;
  EXPECT_EQ(log.pages, (Pages{{"1", "#2", "3", "#4", "5"}, {"#6", "7"}}));
}

// A section placed after another (an opening balance printed before its
// group's heading) is drawn under that section's next print; shading
// follows the drawn order; nothing is lost when the awaited section never
// comes.
TEST(BandSinkPaging, PlacedAfterSectionFollowsTheNextPrintOfItsSection) {
  TnLayout layout = TnLayout::Parse(R"({"sections": {
      "11": {"placed_after": 12, "space_before": 1, "items": [{"param": "T", "width": 20}]},
      "12": {"items": [{"param": "P", "width": 20}]},
      "8": {"items": [{"param": "R", "width": 20}]}}})");
  CharMeasure measure(5);
  PageLog log{false};
  Paginator paginator(FiveLinePages(), measure, log);
  auto sink = MakeBandSink(layout, {8, 11, 12}, paginator);
  TnpqPowerParam params;
  auto print = [&](int section, const char* name, const char* value) {
    params.SetValues(name, value);
    sink->OnSection(section, params, nullptr);
  };
  print(11, "T", "saldo A");
  print(12, "P", "placa A");
  print(8, "R", "mov A");
  print(11, "T", "saldo B");
  sink->Finish();
  using Pages = std::vector<std::vector<std::string>>;
  EXPECT_EQ(log.pages, (Pages{{"placa A", "#saldo A", "mov A", "#saldo B"}}));
}

}  // namespace
}  // namespace printworks
