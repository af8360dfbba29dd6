/*
 * Turns a stored description's bytes into UTF-8 text, choosing the decoding by a leading
 * byte-order mark, and splits text into lines or joins lines with CRLF after each.
 */
#include "reports/inspection/description_text.h"

#include <unicode/unistr.h>

#include <algorithm>

#include "host/vcl/strings.h"

namespace inspection {

namespace {

bool StartsWith(std::string_view bytes, std::string_view mark) {
  // substr clamps to the input, so input shorter than the mark compares unequal.
  return bytes.substr(0, mark.size()) == mark;
}

// UTF-16 code units in the given byte order to UTF-8; an unpaired surrogate
// becomes U+FFFD and a trailing odd byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Pairs bytes two at a time; in little-endian order the bytes E9 00 give the unit 0x00E9.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto first = static_cast<unsigned char>(bytes[i]);
    auto second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(big_endian ? static_cast<char16_t>(first << 8 | second)
                               : static_cast<char16_t>(second << 8 | first));
  }
  std::string out;
  icu::UnicodeString(units.data(), static_cast<int32_t>(units.size())).toUTF8String(out);
  return out;
}

// Where the line starting at `pos` ends: its first '\r' or '\n', or the end.
size_t LineEnd(std::string_view text, size_t pos) {
  const std::string_view rest = text.substr(pos);
  // find answers npos when there is no '\n'; min turns that into the end of the rest.
  const size_t newline = std::min(rest.find('\n'), rest.size());
  const size_t ret = rest.substr(0, newline).find('\r');
  // In "ab\r\ncd" from 0, newline is 3 and the '\r' is at 2, so the line ends at 2.
  return pos + std::min(ret, newline);
}

}  // namespace

std::string DecodificarTexto(std::string_view bytes) {
  static constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  static constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
  static constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
  // The UTF-8 mark is tested first, and each mark found is removed before decoding.
  if (StartsWith(bytes, kUtf8Mark)) return vcl::ToValidUtf8(bytes.substr(kUtf8Mark.size()));
  if (StartsWith(bytes, kUtf16LeMark)) return Utf16ToUtf8(bytes.substr(2), false);
  if (StartsWith(bytes, kUtf16BeMark)) return Utf16ToUtf8(bytes.substr(2), true);
  return vcl::ToValidUtf8(bytes);
}

std::vector<std::string> DividirLinhas(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = LineEnd(text, pos);
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end;
    // One '\r', one '\n' or one "\r\n" ends a line, so "\n\r" yields an empty line between; a
    // break at the very end adds no empty last line, and empty text gives no lines.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

std::string JuntarLinhas(const std::vector<std::string>& lines) {
  std::string text;
  size_t size = 0;
  // Every line, the last included, gets CRLF, so two lines need their sizes plus 4.
  for (const auto& line : lines) size += line.size() + 2;
  text.reserve(size);
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace inspection
