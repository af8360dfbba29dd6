// Locale collation of texts: a binary sort key per text such that comparing
// keys bytewise orders the texts as the host's locale does, ignoring case and
// accents first and using them to break ties. Internal to the runtime.
#pragma once

#include <string>
#include <string_view>

namespace vcl {

// The sort key of a UTF-8 text (invalid bytes read as Windows-1252) under the
// collator of FormatSettings().Locale.
std::string CollationKey(std::string_view text);
// The same key appended to `out`.
void AppendCollationKey(std::string_view text, std::string& out);

// A cheaper order for most texts, where the collator allows it: when every
// character of the text is one up to U+00FF with a primary weight of its own
// (one the locale does not change and no contraction takes in), appends
// those weights (a byte each, none zero) and returns true; else appends
// nothing and returns false. Two texts whose weights differ are ordered by
// them as by their keys (a text whose weights begin another's comes first);
// texts with equal weights need their keys.
bool AppendPrimaries(std::string_view text, std::string& out);
// Whether the locale's collator allows that order.
bool HasPrimaryTable();

}  // namespace vcl
