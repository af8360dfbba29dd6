// Text written into an HTML page: the five characters that HTML reads as
// markup are replaced by their entities, everything else is kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace printworks {

void AppendHtmlEscaped(std::string& out, std::string_view text);
std::string HtmlEscaped(std::string_view text);

}  // namespace printworks
