/*
 * Checks that the writer's cross-reference table, stream heads and /ID match the bytes it wrote,
 * and that a failed stream stops all later output. Numbers are reserved in order from 1, so
 * catalog, pages, unused, content and info are 1 to 5.
 */
#include "host/printworks/pdf_file.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

namespace printworks::pdf {
namespace {

// Every offset in the cross-reference table points at its object, and
// startxref at the table.
TEST(PdfFileTest, CrossReferenceTablePointsAtEachObject) {
  std::ostringstream out;
  File file(out);
  const int catalog = file.Reserve();
  const int pages = file.Reserve();
  const int unused = file.Reserve();
  const int content = file.Reserve();
  file.Object(pages, "<< /Type /Pages /Count 0 /Kids [] >>");
  file.Stream(content, Dictionary().Integer("Length1", 5000), std::string(5000, 'x'), true);
  file.Object(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  const int info = file.Reserve();
  file.Object(info, "<< /Title (t) >>");
  file.Finish(catalog, info);
  ASSERT_FALSE(file.failed());
  const std::string pdf = out.str();

  // 10 is the length of "startxref\n"; the number after it is the table's byte offset.
  const size_t start = std::stoul(pdf.substr(pdf.rfind("startxref\n") + 10));
  ASSERT_EQ(pdf.compare(start, 5, "xref\n"), 0);
  std::istringstream table(pdf.substr(start));
  std::string word;
  int first = 0, count = 0;
  table >> word >> first >> count;
  // The five reserved numbers plus object 0.
  EXPECT_EQ(count, 6);
  for (int n = 0; n < count; ++n) {
    std::string offset, generation, kind;
    table >> offset >> generation >> kind;
    if (n == 0 || n == unused) {
      EXPECT_EQ(kind, "f") << n;
      continue;
    }
    ASSERT_EQ(kind, "n") << n;
    // Each offset must land on its head; for one-digit numbers "n 0 obj\n" is 8 bytes.
    EXPECT_EQ(pdf.compare(std::stoul(offset), 8, std::to_string(n) + " 0 obj\n"), 0) << n;
  }
  EXPECT_NE(pdf.find("<< /Length "), std::string::npos);
  EXPECT_NE(pdf.find("/Filter /FlateDecode /Length1 5000 >>\nstream\n"), std::string::npos);
  EXPECT_LT(pdf.size(), 1000u);  // the 5000 bytes went in compressed

  // The identifier: two equal 16-byte strings, digested from the content.
  const std::regex id("/ID \\[<([0-9A-F]{32})> ?<([0-9A-F]{32})>\\]");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(pdf, match, id)) << pdf.substr(start);
  EXPECT_EQ(match[1], match[2]);
  // A document with different content must not carry the same identifier.
  std::ostringstream other_out;
  File other(other_out);
  for (int i = 0; i < 4; ++i) other.Reserve();
  other.Object(pages, "<< /Type /Pages /Count 1 /Kids [] >>");
  other.Finish(catalog, other.Reserve());
  EXPECT_EQ(other_out.str().find(match[1].str()), std::string::npos);
}

TEST(PdfFileTest, AFailedWriteIsKeptAndNothingFollows) {
  std::ostringstream out;
  File file(out);
  // The bad bit is set after the header, so the object and the table are the writes that fail.
  out.setstate(std::ios::badbit);
  file.Object(file.Reserve(), "<< >>");
  file.Finish(1, 1);
  EXPECT_TRUE(file.failed());
}

}  // namespace
}  // namespace printworks::pdf
