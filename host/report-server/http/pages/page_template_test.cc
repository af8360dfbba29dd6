/*
 * Checks that lines are compacted, that gaps are filled in one pass, and that an open gap, a
 * missing value and an unused value are refused.
 */
#include "host/report-server/http/pages/page_template.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace reportserver {
namespace {

TEST(PageTemplate, IndentationAndBreaksGoAndAnEmptyLineIsOneBreak) {
  const PageTemplate page(
      "<h1>{{title}}</h1>\n"
      "\n"
      "<div class=\"actions\">\n"
      "  <button>Emitir</button>\n"
      "\t<label>Dia</label> <select>{{days}}</select>\n"
      "    \n"
      "</div>\n");
  // The tab before <label> goes, the space inside that line stays, the whitespace-only line
  // becomes one break, and the final break after </div> adds nothing.
  EXPECT_EQ(page.Fill({{"title", "Pa&iacute;ses"}, {"days", "<option>1</option>"}}),
            "<h1>Pa&iacute;ses</h1>\n<div class=\"actions\"><button>Emitir</button>"
            "<label>Dia</label> <select><option>1</option></select>\n</div>");
}

TEST(PageTemplate, AGapTakesItsValueEachTimeAndValuesAreNotReadAgain) {
  const PageTemplate page("<p data-name=\"{{name}}\">{{name}}{{kinds}}</p>");
  // "{{kinds}}" given as a value is copied into both name gaps and never filled again.
  EXPECT_EQ(page.Fill({{"name", "{{kinds}}"}, {"kinds", "{}"}}), "<p data-name=\"{{kinds}}\">{{kinds}}{}</p>");
  EXPECT_EQ(PageTemplate("").Fill({}), "");
}

TEST(PageTemplate, WrongNamesAreRefused) {
  EXPECT_THROW(PageTemplate("<p>{{name</p>"), std::logic_error);
  const PageTemplate page("<p>{{name}}</p>");
  EXPECT_THROW(page.Fill({}), std::logic_error);
  // The misspelled "nmae" names no gap, so Fill refuses the values.
  EXPECT_THROW(page.Fill({{"name", "x"}, {"nmae", "y"}}), std::logic_error);
}

}  // namespace
}  // namespace reportserver
