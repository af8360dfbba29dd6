/*
 * Builds what a PDF/A-2b copy needs from a DocumentInfo: the /Info dictionary, an XMP packet
 * carrying the same cleaned texts and date, and an output intent holding the built-in sRGB
 * profile. InfoDictionary and XmpPacket both pass texts through CleanText and dates through
 * IsMoment, so a malformed date is left out of both and the two never disagree.
 * WriteArchiveEntries reserves the metadata and profile objects, writes their streams, then links
 * both into the catalog, so it must run before the catalog itself is written.
 */
#include "host/printworks/pdf_archive.h"

#include <cstddef>

#include "host/vcl/utf8.h"

namespace printworks::pdf {

// The sRGB profile's bytes, written into a source file at build time.
extern const unsigned char kSrgbProfile[];
extern const size_t kSrgbProfileSize;

namespace {

constexpr std::string_view kProfileName = "sRGB IEC61966-2.1";

// True when `count` characters from `from` are all ASCII digits; running past the end gives false,
// so callers need not check the length first.
bool Digits(std::string_view text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Whether `iso` is "YYYY-MM-DDThh:mm:ss" followed by "Z" or "+hh:mm"/"-hh:mm".
bool IsMoment(std::string_view iso) {
  // Fixed positions: in "2024-12-20T17:45:09-03:00" the date is at 0 to 9, 'T' at 10, the time at
  // 11 to 18, and the zone from 19.
  const bool base = iso.size() >= 20 && Digits(iso, 0, 4) && iso[4] == '-' &&
                    Digits(iso, 5, 2) && iso[7] == '-' && Digits(iso, 8, 2) && iso[10] == 'T' &&
                    Digits(iso, 11, 2) && iso[13] == ':' && Digits(iso, 14, 2) &&
                    iso[16] == ':' && Digits(iso, 17, 2);
  if (!base) return false;
  if (iso.size() == 20) return iso[19] == 'Z';
  // The offset form is exactly 25 characters: a sign, two digits, ':' and two digits.
  return iso.size() == 25 && (iso[19] == '+' || iso[19] == '-') && Digits(iso, 20, 2) &&
         iso[22] == ':' && Digits(iso, 23, 2);
}

// Only the three characters that can break element content are escaped; the texts never go into
// attributes.
void AppendXml(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
}

// <tag>text</tag> on a line of its own.
void AppendElement(std::string& out, std::string_view tag, std::string_view text) {
  out += "   <";
  out += tag;
  out += '>';
  AppendXml(out, text);
  out += "</";
  out += tag;
  out += ">\n";
}

}  // namespace

std::string PdfDate(std::string_view iso) {
  if (!IsMoment(iso)) return "";
  std::string out = "D:";
  // Keeps the 14 digits of the first 19 characters, dropping '-', 'T' and ':':
  // "2024-12-20T17:45:09" becomes "20241220174509".
  for (size_t i = 0; i < 19; ++i) {
    if (iso[i] >= '0' && iso[i] <= '9') out += iso[i];
  }
  if (iso[19] == 'Z') return out + "+00'00'";
  // For "-03:00" this appends "-03'00'": the sign, the hours, an apostrophe, the minutes, an
  // apostrophe.
  out += iso[19];
  out += iso.substr(20, 2);
  out += '\'';
  out += iso.substr(23, 2);
  out += '\'';
  return out;
}

std::string CleanText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = vcl::NextCharacter(utf8, &i);
    if (c == 0xFFFE || c == 0xFFFF) c = vcl::kReplacementCharacter;  // not in XML
    // C0 controls, DEL and C1 controls all become spaces, so a tab in a title reads as a space in
    // both places.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) c = ' ';
    vcl::AppendUtf8(out, c);
  }
  return out;
}

Dictionary InfoDictionary(const DocumentInfo& info) {
  Dictionary out;
  out.Text("Title", CleanText(info.title));
  if (!info.author.empty()) out.Text("Author", CleanText(info.author));
  out.Text("Creator", CleanText(info.creator)).Text("Producer", CleanText(info.producer));
  const std::string date = PdfDate(info.created);
  // One date serves as creation and modification, as the three XMP dates do.
  if (!date.empty()) out.Text("CreationDate", date).Text("ModDate", date);
  return out;
}

std::string XmpPacket(const DocumentInfo& info) {
  std::string out =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "  <rdf:Description rdf:about=\"\"\n"
      "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
      "    xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
      "    xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
      "   <dc:format>application/pdf</dc:format>\n"
      "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">";
  AppendXml(out, CleanText(info.title));
  out += "</rdf:li></rdf:Alt></dc:title>\n";
  if (!info.author.empty()) {
    out += "   <dc:creator><rdf:Seq><rdf:li>";
    AppendXml(out, CleanText(info.author));
    out += "</rdf:li></rdf:Seq></dc:creator>\n";
  }
  AppendElement(out, "xmp:CreatorTool", CleanText(info.creator));
  // The same check PdfDate makes, so the packet has dates exactly when /Info does; here the ISO
  // form is kept.
  if (IsMoment(info.created)) {
    for (const char* tag : {"xmp:CreateDate", "xmp:ModifyDate", "xmp:MetadataDate"}) {
      AppendElement(out, tag, info.created);
    }
  }
  AppendElement(out, "pdf:Producer", CleanText(info.producer));
  AppendElement(out, "pdfaid:part", "2");
  AppendElement(out, "pdfaid:conformance", "B");
  out +=
      "  </rdf:Description>\n"
      " </rdf:RDF>\n"
      "</x:xmpmeta>\n"
      "<?xpacket end=\"w\"?>";
  return out;
}

void WriteArchiveEntries(File& file, const DocumentInfo& info, Dictionary& catalog) {
  // Archive readers look for the metadata without decompressing it.
  const int metadata = file.Reserve();
  // The last argument is false here and true for the profile below; the packet is the stream that
  // must stay readable without decompressing.
  file.Stream(metadata, Dictionary().Name("Type", "Metadata").Name("Subtype", "XML"),
              XmpPacket(info), false);
  const int profile = file.Reserve();
  file.Stream(profile, Dictionary().Integer("N", 3),
              std::string_view(reinterpret_cast<const char*>(kSrgbProfile), kSrgbProfileSize),
              true);
  const Dictionary intent = Dictionary()
                                .Name("Type", "OutputIntent")
                                .Name("S", "GTS_PDFA1")
                                .Text("OutputConditionIdentifier", kProfileName)
                                .Text("Info", kProfileName)
                                .Ref("DestOutputProfile", profile);
  // The intent goes inline in the array, not as an object of its own.
  catalog.Ref("Metadata", metadata).Put("OutputIntents", Array().Add(intent));
}

}  // namespace printworks::pdf
