/*
 * Reads a size text into bytes, chooses which kept run documents to drop under a days and bytes
 * limit, and paces how often those limits are checked. DocumentsToDrop sorts its own copy of the
 * list. KeepCheckPace keeps a byte count and the last look time under its mutex.
 */
#include "host/report-server/runs/keep_limits.h"

#include <algorithm>
#include <limits>

namespace reportserver {

std::optional<std::uint64_t> ParseSize(const std::string& text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // With at most 15 digits, stoull stays below 10^15 and cannot throw. Text with no leading digit,
  // such as "", "M" or "-1G", is refused.
  if (digits == 0 || digits > 15) return std::nullopt;
  std::uint64_t value = std::stoull(text.substr(0, digits));
  const std::string unit = text.substr(digits);
  int shift = 0;
  if (unit == "K" || unit == "k") {
    shift = 10;
  } else if (unit == "M" || unit == "m") {
    shift = 20;
  } else if (unit == "G" || unit == "g") {
    shift = 30;
  } else if (unit == "T" || unit == "t") {
    shift = 40;
  } else if (!unit.empty()) {
    return std::nullopt;
  }
  // Zero is refused, and so is any value that the shift would push past 64 bits: 99999999999999 is
  // far above 2^24, so with T it fails.
  if (value == 0 || value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
  return value << shift;
}

std::vector<std::string> DocumentsToDrop(std::vector<KeptDocuments> kept, const KeepLimits& limits,
                                         std::chrono::system_clock::time_point now) {
  std::stable_sort(kept.begin(), kept.end(),
                   [](const KeptDocuments& a, const KeptDocuments& b) { return a.ended < b.ended; });
  const auto oldest_kept = now - std::chrono::hours(24) * limits.days;
  std::uint64_t total = 0;
  for (const KeptDocuments& documents : kept) total += documents.bytes;
  std::vector<std::string> drop;
  for (const KeptDocuments& documents : kept) {
    // Walking oldest first, a document goes while it is past the days or the total is still over
    // the limit. The first recent one that fits stops the walk, since every later one is newer.
    // For sizes 100, 200, 300 and 400 with a limit of 700, the 100 and 200 documents go, leaving
    // exactly 700.
    if (documents.ended >= oldest_kept && total <= limits.bytes) break;
    drop.push_back(documents.id);
    total -= documents.bytes;
  }
  return drop;
}

bool KeepCheckPace::Due(std::uint64_t written, std::chrono::steady_clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  written_ += written;
  if (looked_ && now - last_look_ < kEvery && written_ < limit_bytes_ / kShare) return false;
  looked_ = true;
  last_look_ = now;
  written_ = 0;
  return true;
}

}  // namespace reportserver
