#include "host/printworks/pdf_archive.h"

#include <gtest/gtest.h>

#include <string>

namespace printworks::pdf {
namespace {

TEST(PdfDateTest, IsoMomentsWithTheirOffset) {
  struct Case {
    const char* iso;
    const char* pdf;
  };
  const Case cases[] = {
      {"2025-01-01T00:00:00+00:00", "D:20250101000000+00'00'"},
      {"2024-12-20T17:45:09-03:00", "D:20241220174509-03'00'"},
      {"2024-06-10T06:13:20Z", "D:20240610061320+00'00'"},
      {"2024-06-10T06:13:20+05:30", "D:20240610061320+05'30'"},
      {"2024-06-10T06:13:20", ""},  // no offset: not a moment
      {"2024-06-10 06:13:20+00:00", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PdfDate(c.iso), c.pdf) << c.iso;
}

// A title with XML's special characters, a control character and a
// malformed byte reads the same in /Info and in the XMP packet.
TEST(DocumentInfoTest, InfoAndXmpSayTheSameText) {
  DocumentInfo info;
  info.title = "Chaves & <Contas>\tJoão\xFF";
  info.creator = info.producer = "report-host";
  info.created = "2025-01-01T00:00:00+00:00";
  const std::string clean = "Chaves & <Contas> João\xEF\xBF\xBD";
  EXPECT_EQ(CleanText(info.title), clean);

  const std::string dictionary = InfoDictionary(info).str();
  EXPECT_NE(dictionary.find("/Title " + TextString(clean)), std::string::npos) << dictionary;
  EXPECT_EQ(dictionary.find("/Author"), std::string::npos);  // none given
  EXPECT_NE(dictionary.find("/CreationDate (D:20250101000000+00'00')"), std::string::npos);
  EXPECT_NE(dictionary.find("/ModDate (D:20250101000000+00'00')"), std::string::npos);

  const std::string xmp = XmpPacket(info);
  EXPECT_NE(xmp.find(">Chaves &amp; &lt;Contas&gt; João\xEF\xBF\xBD</rdf:li>"), std::string::npos)
      << xmp;
  EXPECT_EQ(xmp.find("dc:creator"), std::string::npos);
  EXPECT_NE(xmp.find("<xmp:CreateDate>2025-01-01T00:00:00+00:00</xmp:CreateDate>"),
            std::string::npos);
  EXPECT_NE(xmp.find("<pdfaid:part>2</pdfaid:part>"), std::string::npos);
  EXPECT_NE(xmp.find("<pdfaid:conformance>B</pdfaid:conformance>"), std::string::npos);

  info.created = "ontem";  // no date at all rather than one the two places disagree on
  EXPECT_EQ(InfoDictionary(info).str().find("Date"), std::string::npos);
  EXPECT_EQ(XmpPacket(info).find("Date"), std::string::npos);
}

}  // namespace
}  // namespace printworks::pdf
