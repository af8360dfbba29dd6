// A page's fixed HTML, kept as a .html file beside its code and built into
// the program, with named gaps ({{name}}) the code fills with HTML it has
// already escaped. Each line of the file is taken without its indentation
// and its line break, so the file can show the elements nested one a line
// while the page is served compact (no space appears between elements); an
// empty line stands for one line break in the page. A text that needs a
// space stays on one line of the file.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace reportserver {

class PageTemplate {
 public:
  // Raises std::logic_error for a gap left open ("{{" with no "}}").
  explicit PageTemplate(std::string_view file);

  // The page with each gap replaced by its value; the values are not read
  // for gaps again. Raises std::logic_error when a gap has no value or a
  // value has no gap: a page built from the wrong names is never served.
  std::string Fill(const std::map<std::string, std::string>& values) const;

 private:
  std::vector<std::string> texts_;  // around the gaps: one more than gaps_
  std::vector<std::string> gaps_;
};

}  // namespace reportserver
