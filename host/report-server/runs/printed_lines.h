// How many lines of data a run printed, counted from its jsonl record: the
// bands of its sections printed under column headings, group titles and
// totals left out. What a mail tells as the report's lines.
#pragma once

#include <optional>
#include <string>

#include "host/printworks/layout.h"

namespace reportserver {

// The count, or nothing when the layout names no section of data lines (the
// count would mean nothing to a reader).
std::optional<long long> PrintedLines(const printworks::TnLayout& layout, const std::string& record);

}  // namespace reportserver
