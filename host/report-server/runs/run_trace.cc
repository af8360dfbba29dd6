/*
 * Scans a run's jsonl trace as it arrives: bytes join the unfinished tail, each complete line is
 * matched by its leading bytes, and only progress and error lines are parsed as JSON; whatever
 * follows the last newline stays for the next call.
 */
#include "host/report-server/runs/run_trace.h"

#include <nlohmann/json.hpp>

namespace reportserver {

TraceFindings TraceReader::Read(const char* bytes, size_t size) {
  static const std::string kProgress = R"({"event":"progress",)";
  static const std::string kError = R"({"event":"error",)";
  static const std::string kSection = R"({"event":"section",)";
  static const std::string kPageEnd = R"({"event":"page_end")";
  pending_.append(bytes, size);
  TraceFindings found;
  size_t start = 0, end;
  while ((end = pending_.find('\n', start)) != std::string::npos) {
    if (pending_.compare(start, kSection.size(), kSection) == 0) {
      // A section line counts as a detail row only when "row": appears before its newline; the
      // search may run into later lines, hence the check against end.
      const size_t row = pending_.find(R"("row":)", start);
      if (row != std::string::npos && row < end) ++found.rows;
    }
    if (pending_.compare(start, kPageEnd.size(), kPageEnd) == 0) ++found.pages;
    const bool progress = pending_.compare(start, kProgress.size(), kProgress) == 0;
    const bool error = pending_.compare(start, kError.size(), kError) == 0;
    if (progress || error) {
      // A line that is not JSON is left out: the trace is the child's, and
      // its document says what went wrong.
      auto event = nlohmann::json::parse(pending_.begin() + static_cast<long>(start),
                                         pending_.begin() + static_cast<long>(end), nullptr, false);
      if (event.is_object() && progress) {
        found.progress.push_back({event.value("current", 0LL), event.value("total", 0LL)});
      } else if (event.is_object()) {
        // Each error event replaces the one before, so Raised keeps the latest message.
        raised_ = event.value("message", "");
      }
    }
    start = end + 1;
  }
  pending_.erase(0, start);
  return found;
}

}  // namespace reportserver
