// Reading UTF-8 one character at a time: the one decoder of the project
// (ICU's U8_NEXT), with one rule for bytes that are not well-formed UTF-8
// (overlong forms, surrogates, truncated sequences, beyond U+10FFFF): the
// longest bad prefix ICU recognises is consumed at once and reads as one
// U+FFFD. Every reader that shows, stores or measures text goes through here,
// so a bookmark and its page, a cell and its width, agree on a bad byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vcl {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character starting at `*pos` in `text`, moving `*pos` past it (at
// least one byte). `*valid`, when given, tells whether the bytes were
// well-formed; when they were not, the character is U+FFFD.
// Requires *pos < text.size().
char32_t NextCharacter(std::string_view text, std::size_t* pos, bool* valid = nullptr);

// `c` as UTF-8 appended to `out`.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace vcl
