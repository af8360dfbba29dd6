/*
 * Keeps recent durations per report for runs, and per report and format for renderings, and turns
 * them into queue keys. RunKey and RenderingKey take an expectation from ExpectedRun or
 * ExpectedRendering, which use a median of samples or, lacking any, Unknown. Key then adds the
 * weighted, capped delay to the time asked. RunTook and RenderingTook add samples, and ExpectedRun
 * periodically replaces a report's samples from the history. One mutex guards both maps.
 */
#include "host/report-server/runs/run_priority.h"

#include <algorithm>

#include "host/report-server/ops/log.h"

namespace reportserver {

namespace {

std::string RenderingName(const std::string& report, const std::string& format) {
  return report + "\n" + format;
}

}  // namespace

void RunPriority::Add(Samples& samples, int64_t ms) {
  // Newest first, negatives clamped to zero; past kSamples the oldest drops off the back.
  samples.durations.push_front(std::max<int64_t>(0, ms));
  if (samples.durations.size() > kSamples) samples.durations.pop_back();
}

int64_t RunPriority::Median(std::vector<int64_t> values) {
  // The lower of the two middle values when there are two.
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
  // `values` is a copy, so the samples keep their order; e.g. {90, 80} picks index 0 of the sorted
  // pair, giving 80.
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

int64_t RunPriority::Expected(const Samples& samples) const {
  if (!samples.durations.empty()) {
    return Median(std::vector<int64_t>(samples.durations.begin(), samples.durations.end()));
  }
  return Unknown();
}

int64_t RunPriority::Unknown() const {
  std::vector<int64_t> known;
  // Only run samples feed this fallback, even when a rendering asks for it.
  for (const auto& [report, samples] : runs_) {
    if (!samples.durations.empty()) known.push_back(Expected(samples));
  }
  return known.empty() ? kUnknownMs : Median(std::move(known));
}

int64_t RunPriority::Key(int64_t asked_ms, int64_t expected_ms) {
  // E.g. asked at 1000 with 200 expected gives 1000 + 1600 = 2600; any expectation of 15000 ms or
  // more hits the 120000 cap.
  return asked_ms + std::min(kMaxDelayMs, kWeight * std::max<int64_t>(0, expected_ms));
}

int64_t RunPriority::ExpectedRun(const std::string& report, int64_t now_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  Samples& samples = runs_[report];
  if (!history_ || (samples.read_ms != 0 && now_ms - samples.read_ms < kRefreshMs)) {
    return Expected(samples);
  }
  // Read outside the lock; meanwhile others use what is known.
  samples.read_ms = now_ms;
  lock.unlock();
  std::vector<int64_t> durations;
  bool read = false;
  try {
    durations = history_(report);
    read = true;
  } catch (const std::exception& e) {
    // The history out of reach: the samples known so far stand until the
    // next refresh.
    LogEvent("run-history-not-read", {{"report", report}, {"error", e.what()}});
  }
  lock.lock();
  Samples& now = runs_[report];
  if (read) {
    // A successful read replaces all samples with at most kSamples of the history; a failed one
    // leaves them as they were.
    now.durations.assign(durations.begin(),
                         durations.begin() + static_cast<std::ptrdiff_t>(std::min(durations.size(), kSamples)));
  }
  return Expected(now);
}

int64_t RunPriority::ExpectedRendering(const std::string& report, const std::string& format) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The report's own entry wins; otherwise the format's entry across all reports, keyed with an
  // empty report.
  for (const std::string& name : {RenderingName(report, format), RenderingName("", format)}) {
    auto found = renderings_.find(name);
    if (found != renderings_.end() && !found->second.durations.empty()) return Expected(found->second);
  }
  return Unknown();
}

int64_t RunPriority::RunKey(const std::string& report, int64_t asked_ms) {
  return Key(asked_ms, ExpectedRun(report, asked_ms));
}

int64_t RunPriority::RenderingKey(const std::string& report, const std::string& format,
                                  int64_t asked_ms) {
  return Key(asked_ms, ExpectedRendering(report, format));
}

void RunPriority::RunTook(const std::string& report, int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  Add(runs_[report], ms);
}

void RunPriority::RenderingTook(const std::string& report, const std::string& format, int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  Add(renderings_[RenderingName(report, format)], ms);
  Add(renderings_[RenderingName("", format)], ms);
}

}  // namespace reportserver
