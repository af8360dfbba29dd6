// What makes a pdf fit to be kept in an archive (PDF/A-2b): the document's
// information both as the /Info dictionary and as an XMP metadata packet
// that says the same (title, author, the programs that made it, the moment
// it was made) and names the conformance level, and an output intent with
// an sRGB colour profile (Debian's icc-profiles-free, built into the
// program) that fixes what the pages' colours mean.
#pragma once

#include <string>
#include <string_view>

#include "host/printworks/pdf_file.h"
#include "host/printworks/pdf_object.h"

namespace printworks::pdf {

struct DocumentInfo {
  std::string title;
  std::string author;    // empty: none
  std::string creator;   // the program that made the content
  std::string producer;  // the program that wrote the pdf
  // The moment the document was made, "YYYY-MM-DDThh:mm:ss+hh:mm" (or "Z"
  // for UTC); empty or malformed: no date is written.
  std::string created;
};

// "D:YYYYMMDDHHmmSS+HH'mm'" for an ISO 8601 moment as `created` holds it;
// empty when it is not one.
std::string PdfDate(std::string_view iso);

// The /Info dictionary and the XMP packet for `info`. Both write the texts
// made the same way (see CleanText), so that they match exactly.
Dictionary InfoDictionary(const DocumentInfo& info);
std::string XmpPacket(const DocumentInfo& info);

// A text as both places can hold it alike: control characters become
// spaces; a malformed UTF-8 byte, and a code point XML cannot hold, stand
// for U+FFFD.
std::string CleanText(std::string_view utf8);

// Writes the metadata stream and the output intent's profile, and adds
// /Metadata and /OutputIntents to `catalog`.
void WriteArchiveEntries(File& file, const DocumentInfo& info, Dictionary& catalog);

}  // namespace printworks::pdf
