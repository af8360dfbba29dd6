// The lines of a printed text, split by the one rule every rendering uses.
// A text always has at least one line (the empty text is one empty line).
//   ForEachLine: lines end at LF; a text ending in LF ends with an empty
//     line (the renderings' texts have their CR LF and CR made LF first).
//   SplitLines: lines end at CR LF, LF or CR; a break that ends the text
//     ends its last line and starts no other.
#pragma once

#include <string_view>
#include <vector>

namespace printworks {

namespace lines_internal {

// Where the line that starts at `from` ends, and the length of its break
// (0: the line ends the text).
struct Break {
  size_t at;
  size_t length;
};

inline Break NextBreak(std::string_view text, size_t from, bool any_break) {
  const size_t at = any_break ? text.find_first_of("\r\n", from) : text.find('\n', from);
  if (at == std::string_view::npos) return {text.size(), 0};
  const bool crlf = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
  return {at, crlf ? size_t{2} : size_t{1}};
}

template <class Each>
void EachLine(std::string_view text, bool any_break, Each&& each) {
  size_t from = 0;
  while (true) {
    const Break line_end = NextBreak(text, from, any_break);
    each(text.substr(from, line_end.at - from));
    if (line_end.length == 0) return;
    from = line_end.at + line_end.length;
    if (any_break && from == text.size()) return;
  }
}

}  // namespace lines_internal

// Calls `each(std::string_view line)` for every line of `text`, split at LF.
template <class Each>
void ForEachLine(std::string_view text, Each&& each) {
  lines_internal::EachLine(text, false, each);
}

// The lines of `text`, split at CR LF, LF and CR, as views into it.
inline std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines_internal::EachLine(text, true, [&lines](std::string_view line) { lines.push_back(line); });
  return lines;
}

}  // namespace printworks
