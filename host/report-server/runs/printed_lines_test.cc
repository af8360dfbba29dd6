/*
 * Checks PrintedLines against one fixed record holding a group title, two data lines, a total and
 * unrelated events between them, under layouts with and without a headed section.
 */
#include "host/report-server/runs/printed_lines.h"

#include <gtest/gtest.h>

namespace reportserver {
namespace {

// Wraps the given sections JSON in a layout with a title and a query, so each test states only its
// sections.
printworks::TnLayout Layout(const char* sections) {
  return printworks::TnLayout::Parse(std::string(R"({"title": "T", "query": "select 1", "sections": )") +
                                     sections + "}");
}

// A group title (8), lines under headings (9) and a total (10).
constexpr char kRecord[] =
    R"({"event":"form","controls":[]})" "\n"
    R"({"event":"section","section":8,"params":{}})" "\n"
    R"({"event":"section","section":9,"params":{},"row":{"A":"1"}})" "\n"
    R"({"event":"progress","current":1,"total":2})" "\n"
    R"({"event":"section","section":9,"params":{},"row":{"A":"2"}})" "\n"
    R"({"event":"page_end"})" "\n"
    R"({"event":"section","section":10,"params":{}})" "\n";

TEST(PrintedLinesTest, CountsTheBandsUnderColumnHeadings) {
  const auto layout = Layout(R"({"8": {"items": []}, "9": {"headings": "run", "items": []},
                                 "10": {"items": []}})");
  // Only section 9 has headings, so only its two section events count. Progress, page_end and
  // sections 8 and 10 are skipped, and an empty record counts zero.
  EXPECT_EQ(PrintedLines(layout, kRecord), 2);
  EXPECT_EQ(PrintedLines(layout, ""), 0);
}

TEST(PrintedLinesTest, NothingWhenNoSectionPrintsUnderHeadings) {
  EXPECT_EQ(PrintedLines(Layout(R"({"8": {"items": []}})"), kRecord), std::nullopt);
}

}  // namespace
}  // namespace reportserver
