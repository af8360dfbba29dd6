// How the store's times (milliseconds since 1970 UTC) are written and read by
// people and programs: ISO 8601 with the machine's local offset, and the
// dd/mm/aaaa days of the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace reportserver::store {

// "2024-06-30T14:05:09.120-03:00".
std::string IsoTime(int64_t ms);

// "AAAA-MM-DD", optionally "THH:MM[:SS[.fff]]" and "Z" or "±HH[:]MM"; a time
// without an offset is local. Nothing for any other text.
std::optional<int64_t> ParseIsoTime(const std::string& text);

// The start (local midnight) of "DD/MM/AAAA"; nothing for any other text.
std::optional<int64_t> ParseDayStart(const std::string& text);

}  // namespace reportserver::store
