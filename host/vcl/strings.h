// Text helpers of the runtime. All texts are UTF-8.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

// Removes leading and trailing blanks and control characters (<= ' ').
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// Locale-aware case mapping through ICU: "São Paulo" -> "SÃO PAULO".
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

// Whether the language of a locale name ("pt_BR", "tr-TR", "lt@euro") is one
// of the given two-letter codes.
bool LocaleLanguageIn(std::string_view locale, std::initializer_list<std::string_view> langs);

// Case-insensitive comparison of ASCII names (field and parameter names).
bool SameText(std::string_view a, std::string_view b);
std::string UpperAscii(std::string_view text);

// The text left-aligned in a field of `width` characters (code points), as
// Format("%-50s") would: padded with blanks, never cut.
std::string PadRight(std::string_view text, size_t width);

// Number of characters in a UTF-8 text, as NextCharacter reads them (a bad
// sequence counts as the one U+FFFD it reads as).
size_t Utf8Length(std::string_view text);

// The longest start of `text` of at most `max_bytes` bytes that does not end
// inside a character: for columns and fields limited in bytes.
std::string CutUtf8(std::string_view text, size_t max_bytes);

// Splits on any of `separators`, keeping empty items.
std::vector<std::string> Split(std::string_view text, std::string_view separators);

// Whether the bytes are valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Turns bytes that are not valid UTF-8 into text, reading them as Windows-1252.
std::string ToValidUtf8(std::string_view bytes);

// ToValidUtf8, appended to `out`.
void AppendValidUtf8(std::string& out, std::string_view bytes);

}  // namespace vcl
