/*
 * Splits a page file once, at construction, into the literal texts around each {{name}} gap and
 * the gap names, after Compact has dropped indentation and line breaks. Fill then joins the texts
 * with the values in a single pass. Values are appended and never scanned, so a value holding
 * "{{x}}" stays literal.
 */
#include "host/report-server/http/pages/page_template.h"

#include <set>
#include <stdexcept>

namespace reportserver {

namespace {

// The file's lines without their indentation and breaks; an empty line
// becomes one line break.
std::string Compact(std::string_view file) {
  // A line "  <b>" adds "<b>", and a blank or whitespace-only line adds "\n". Only leading spaces
  // and tabs are dropped, and a final line break adds nothing because the loop ends when no text
  // is left.
  std::string page;
  while (!file.empty()) {
    const size_t end = file.find('\n');
    std::string_view line = file.substr(0, end);
    file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
    const size_t text = line.find_first_not_of(" \t");
    if (text == std::string_view::npos) {
      page += '\n';
    } else {
      page += line.substr(text);
    }
  }
  return page;
}

}  // namespace

PageTemplate::PageTemplate(std::string_view file) {
  const std::string page = Compact(file);
  size_t at = 0;
  // Names are taken exactly as written, including any spaces; "{{}}" gives an empty name.
  for (size_t open; (open = page.find("{{", at)) != std::string::npos;) {
    const size_t close = page.find("}}", open + 2);
    // The position reported is in the compacted page, not in the file.
    if (close == std::string::npos) throw std::logic_error("page template: gap left open at " + std::to_string(open));
    texts_.push_back(page.substr(at, open - at));
    gaps_.push_back(page.substr(open + 2, close - open - 2));
    at = close + 2;
  }
  // The text after the last gap: texts_ always ends up one longer than gaps_, so texts_[0] exists
  // even for an empty file.
  texts_.push_back(page.substr(at));
}

std::string PageTemplate::Fill(const std::map<std::string, std::string>& values) const {
  std::set<std::string> used;
  std::string page = texts_[0];
  for (size_t i = 0; i < gaps_.size(); ++i) {
    const auto value = values.find(gaps_[i]);
    if (value == values.end()) throw std::logic_error("page template: no value for " + gaps_[i]);
    // A name used by several gaps takes the same value at each of them.
    used.insert(gaps_[i]);
    page += value->second;
    page += texts_[i + 1];
  }
  // A value that fills no gap is refused too.
  for (const auto& [name, value] : values) {
    if (!used.count(name)) throw std::logic_error("page template: no gap for " + name);
  }
  return page;
}

}  // namespace reportserver
