/*
 * Reads one UTF-8 character with U8_NEXT, giving U+FFFD for bad bytes, and writes one back with
 * U8_APPEND_UNSAFE.
 */
#include "host/vcl/utf8.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace vcl {

char32_t NextCharacter(std::string_view text, std::size_t* pos, bool* valid) {
  // U8_NEXT counts in int32_t: read from a window that fits, which holds
  // any whole character.
  const std::size_t start = *pos;
  // Eight bytes are enough for any whole character, and near the end the window shrinks so that
  // U8_NEXT stops at the end of text.
  const std::size_t window = std::min<std::size_t>(text.size() - start, 8);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + start);
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, i, static_cast<int32_t>(window), c);
  *pos = start + static_cast<std::size_t>(i);
  if (valid) *valid = c >= 0;
  return c >= 0 ? static_cast<char32_t>(c) : kReplacementCharacter;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Surrogates and values above U+10FFFF become U+FFFD before encoding, so 0xD800 appends EF BF
  // BD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementCharacter;
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buffer), length, static_cast<UChar32>(c));
  out.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace vcl
