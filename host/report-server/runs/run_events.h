// What the operator learns of runs, renderings and deliveries as they
// happen: one log line per event (ops/log.h), their counts and durations
// in the metrics (ops/portal_metrics.h), and for a run's end its own audit
// row ("run-end", with the state) beside the "run" row of its request.
#pragma once

#include <string>

#include "host/report-server/store/store.h"

namespace reportserver {

struct RunEnd {
  std::string state;  // done, failed, cancelled
  std::string error;  // why it failed, or empty
  long long ms = 0;   // from its start (0 when it never started)
  long long rows = 0;
  long long pages = 0;
};

void NoteRunQueued(const std::string& id, const std::string& report, const std::string& user);
void NoteRunStarted(const std::string& id, const std::string& report, const std::string& user);
// `store`, when there is one, gets the run-end audit row.
void NoteRunEnded(store::Store* store, const std::string& id, const std::string& report,
                  const std::string& user, const RunEnd& end);
void NoteRendering(const std::string& id, const std::string& report, const std::string& format,
                   const std::string& error, long long ms);
// A delivery reaching `state` (sent, failed, skipped, retrying).
void NoteDelivery(const std::string& run, const std::string& report, const std::string& state,
                  const std::string& detail);

}  // namespace reportserver
