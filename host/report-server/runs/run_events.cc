/*
 * Turns each run, rendering and delivery event into one structured log line and a metrics count. A
 * run's end also feeds a duration observation and, when a store is given, an audit row. The
 * functions are independent and keep no state between calls.
 */
#include "host/report-server/runs/run_events.h"

#include "host/report-server/ops/log.h"
#include "host/report-server/ops/portal_metrics.h"
#include "host/report-server/store/audit.h"

namespace reportserver {

void NoteRunQueued(const std::string& id, const std::string& report, const std::string& user) {
  LogEvent("run-queued", {{"run", id}, {"report", report}, {"user", user}});
}

void NoteRunStarted(const std::string& id, const std::string& report, const std::string& user) {
  LogEvent("run-started", {{"run", id}, {"report", report}, {"user", user}});
}

void NoteRunEnded(store::Store* store, const std::string& id, const std::string& report,
                  const std::string& user, const RunEnd& end) {
  LogEvent("run-ended", {{"run", id},
                         {"report", report},
                         {"user", user},
                         {"state", end.state},
                         {"ms", end.ms},
                         {"rows", end.rows},
                         {"pages", end.pages},
                         {"error", end.error}});
  // Counted per report and end state even for runs that never started, so runs cancelled before
  // starting still appear in the totals.
  PortalMetrics().Add(kRunsTotal, {{"report", report}, {"state", end.state}});
  // Zero ms (never started) is left out of the duration observations; the value goes in as
  // seconds, e.g. 2500 ms observed as 2.5.
  if (end.ms > 0) PortalMetrics().Observe(kRunSeconds, {{"report", report}}, end.ms / 1000.0);
  if (!store) return;
  // The detail is the state alone or state and error joined, e.g. "failed: timeout"; the target is
  // the report name and run id separated by a space.
  store::AuditTrail(*store).AppendOrTell({store::NowMs(), user, "", "run-end", report + " " + id,
                                          end.error.empty() ? end.state : end.state + ": " + end.error});
}

void NoteRendering(const std::string& id, const std::string& report, const std::string& format,
                   const std::string& error, long long ms) {
  // The outcome comes from the error alone: any non-empty error counts as failed.
  const std::string outcome = error.empty() ? "done" : "failed";
  LogEvent("rendering", {{"run", id}, {"report", report}, {"format", format}, {"state", outcome},
                         {"ms", ms}, {"error", error}});
  PortalMetrics().Add(kRenderingsTotal, {{"format", format}, {"state", outcome}});
}

void NoteDelivery(const std::string& run, const std::string& report, const std::string& state,
                  const std::string& detail) {
  LogEvent("delivery", {{"run", run}, {"report", report}, {"state", state}, {"detail", detail}});
  PortalMetrics().Add(kDeliveriesTotal, {{"state", state}});
}

}  // namespace reportserver
