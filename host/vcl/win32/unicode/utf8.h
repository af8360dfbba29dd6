// ICU's UTF-8 macros for the Windows build: see icu_win32.h. U8_NEXT reads
// as ICU does: a well-formed character, or else the longest start of one
// (the lead byte and the trail bytes that could still follow it) as a single
// bad read of -1, so that both builds replace the same bytes.
#pragma once

#include <cstdint>

#include "unicode/icu_win32.h"

#define U8_MAX_LENGTH 4

namespace icu_win32 {

// The range the byte after `lead` must fall in for a well-formed character
// (no overlong form, no surrogate, nothing beyond U+10FFFF); the later trail
// bytes are always 0x80..0xBF.
struct SecondByte {
  uint8_t low, high;
};

inline SecondByte SecondByteOf(uint8_t lead) {
  if (lead == 0xE0) return {0xA0, 0xBF};
  if (lead == 0xED) return {0x80, 0x9F};
  if (lead == 0xF0) return {0x90, 0xBF};
  if (lead == 0xF4) return {0x80, 0x8F};
  return {0x80, 0xBF};
}

// The character at s[*i], moving *i past it or past its longest bad start;
// -1 for a bad one. Requires *i < length.
inline UChar32 NextUtf8(const uint8_t* s, int32_t* i, int32_t length) {
  const uint8_t lead = s[(*i)++];
  if (lead < 0x80) return lead;
  int trails;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trails = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trails = 2;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trails = 3;
  } else {
    return -1;
  }
  UChar32 c = lead & (0x3F >> trails);
  SecondByte range = SecondByteOf(lead);
  for (int k = 0; k < trails; ++k) {
    if (*i >= length || s[*i] < range.low || s[*i] > range.high) return -1;
    c = (c << 6) | (s[(*i)++] & 0x3F);
    range = {0x80, 0xBF};
  }
  return c;
}

// `c` (a valid code point) as UTF-8 at s[*i], moving *i past it.
inline void AppendUtf8(uint8_t* s, int32_t* i, UChar32 c) {
  if (c < 0x80) {
    s[(*i)++] = static_cast<uint8_t>(c);
    return;
  }
  constexpr uint8_t kLead[] = {0, 0xC0, 0xE0, 0xF0};
  const int trails = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  s[(*i)++] = static_cast<uint8_t>(kLead[trails] | (c >> (6 * trails)));
  for (int k = trails - 1; k >= 0; --k) s[(*i)++] = static_cast<uint8_t>(0x80 | ((c >> (6 * k)) & 0x3F));
}

}  // namespace icu_win32

#define U8_NEXT(s, i, length, c) ((c) = icu_win32::NextUtf8((s), &(i), (length)))
#define U8_APPEND_UNSAFE(s, i, c) icu_win32::AppendUtf8((s), &(i), (c))
