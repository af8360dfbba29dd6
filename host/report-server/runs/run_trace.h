// What the runner reads of a run's jsonl trace as the child writes it: its
// progress events, the error the report raised, and how many detail rows
// and pages it printed. Bytes come in pieces of any size; only whole lines
// are read, a line cut short waits for its end. Only the events named here
// are parsed: the rest of the trace is matched by its first bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace reportserver {

struct Progress {
  long long current = 0;
  long long total = 0;
};

// What whole lines just read held.
struct TraceFindings {
  std::vector<Progress> progress;
  long long rows = 0;   // detail rows printed
  long long pages = 0;  // pages ended
};

class TraceReader {
 public:
  TraceFindings Read(const char* bytes, size_t size);
  // The message of the last error event read, if any.
  const std::optional<std::string>& Raised() const { return raised_; }

 private:
  std::string pending_;  // the start of a line not ended yet
  std::optional<std::string> raised_;
};

}  // namespace reportserver
