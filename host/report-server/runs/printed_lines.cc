#include "host/report-server/runs/printed_lines.h"

#include <cstdlib>
#include <set>

namespace reportserver {

namespace {

constexpr char kSectionEvent[] = R"({"event":"section","section":)";

// The sections that print one band per line of data: those under column
// headings (group titles and totals print without).
std::set<int> DataSections(const printworks::TnLayout& layout) {
  std::set<int> sections;
  for (const auto& [number, section] : layout.sections) {
    if (section.headings != printworks::LayoutSection::Headings::kNone) sections.insert(number);
  }
  return sections;
}

}  // namespace

std::optional<long long> PrintedLines(const printworks::TnLayout& layout, const std::string& record) {
  const std::set<int> data = DataSections(layout);
  if (data.empty()) return std::nullopt;
  long long lines = 0;
  const std::string prefix = kSectionEvent;
  for (size_t start = 0; start < record.size();) {
    size_t end = record.find('\n', start);
    if (end == std::string::npos) end = record.size();
    // The writer puts the event and the section first.
    if (record.compare(start, prefix.size(), prefix) == 0 &&
        data.count(std::atoi(record.c_str() + start + prefix.size()))) {
      ++lines;
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace reportserver
