// The order in which queued work is taken: runs expected to be short before
// runs expected to be long, without leaving anyone waiting for ever.
//
// Each run (and each rendering of a finished run in another format) gets a
// taking key when it is queued: the time it was asked for plus kWeight
// times what it is expected to take, that delay held to at most
// kMaxDelayMs. Work is taken in key order, smallest first. A catalogue
// asked for just after a long ledger thus goes first, while the ledger is
// never passed by anything asked for more than kMaxDelayMs after it: its
// key is finite, and every later run's key ends up larger.
//
// A run is expected to take the median of that report's last kSamples
// finished runs (from `history`, usually the store, read again when older
// than kRefreshMs, plus what this process saw finish since); a rendering
// the median of what that report's renderings in that format took lately
// here, else of that format's for any report. What nothing is known of yet
// is expected to take the middle of what the reports known take (their
// medians' median), or kUnknownMs while none is known. Thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace reportserver {

class RunPriority {
 public:
  static constexpr int64_t kWeight = 8;
  static constexpr int64_t kMaxDelayMs = 120'000;
  // Small: on a new store every run queued before the first one ends gets
  // it, and the short runs queued after them pass them for kWeight × this
  // at most.
  static constexpr int64_t kUnknownMs = 250;
  static constexpr size_t kSamples = 20;
  static constexpr int64_t kRefreshMs = 60'000;

  // The durations in ms of a report's latest finished runs, newest first, at
  // most kSamples; may throw (the store out of reach: what is known stays).
  using History = std::function<std::vector<int64_t>(const std::string& report)>;

  explicit RunPriority(History history = {}) : history_(std::move(history)) {}

  // The key of a run of `report` asked for at `asked_ms`.
  int64_t RunKey(const std::string& report, int64_t asked_ms);
  // The key of a rendering of a run of `report` in `format` asked for at `asked_ms`.
  int64_t RenderingKey(const std::string& report, const std::string& format, int64_t asked_ms);

  // What a run of the report, or a rendering, took: counted from now on.
  void RunTook(const std::string& report, int64_t ms);
  void RenderingTook(const std::string& report, const std::string& format, int64_t ms);

  // What a run of the report is expected to take, with the history read
  // when it is due at `now_ms`.
  int64_t ExpectedRun(const std::string& report, int64_t now_ms);
  int64_t ExpectedRendering(const std::string& report, const std::string& format);

 private:
  struct Samples {
    std::deque<int64_t> durations;  // newest first
    int64_t read_ms = 0;            // when the history was last read; 0 never
  };
  static void Add(Samples& samples, int64_t ms);
  static int64_t Median(std::vector<int64_t> values);  // of a non-empty list
  int64_t Expected(const Samples& samples) const;     // with mutex_ held
  int64_t Unknown() const;                             // with mutex_ held
  static int64_t Key(int64_t asked_ms, int64_t expected_ms);

  History history_;
  std::mutex mutex_;
  std::map<std::string, Samples> runs_;        // by report
  std::map<std::string, Samples> renderings_;  // by "report\nformat", and "\nformat"
};

}  // namespace reportserver
