// The period a person picks on a page with two date fields ("De", "Até",
// as AAAA-MM-DD): from the start of the first day to the end of the last,
// on the clocks of the agency's zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace reportserver {

struct DayRange {
  int64_t from_ms = 0;              // 0: from the beginning
  std::optional<int64_t> before_ms;  // none: up to now
  std::string problem;              // why a field was not understood, else empty
};

// `from` and `until` as the date fields send them; either may be empty.
DayRange ReadDayRange(const std::string& from, const std::string& until, const std::string& zone);

}  // namespace reportserver
