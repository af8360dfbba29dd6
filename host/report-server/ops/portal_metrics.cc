/*
 * Registers the portal's metric families on the process registry, once, and hands that registry
 * out. Declare passes each name constant from the header to Metrics with its kind and help text,
 * and gives the two histograms bucket bounds in seconds. PortalMetrics runs Declare on its first
 * call and returns the same registry each time after.
 */
#include "host/report-server/ops/portal_metrics.h"

namespace reportserver {

namespace {

void Declare(Metrics& metrics) {
  metrics.DeclareGauge(kRunsQueued, "Runs waiting to start, in the store (every instance).");
  metrics.DeclareGauge(kRunsRunning, "Runs running, in the store (every instance).");
  metrics.DeclareCounter(kRunsTotal, "Runs this instance ended, by report and final state.");
  // Run durations are bucketed from a tenth of a second up to ten minutes; longer runs fall only
  // into +Inf.
  metrics.DeclareHistogram(kRunSeconds, "Time runs took from start to end, by report.",
                           {0.1, 0.5, 1, 2, 5, 10, 30, 60, 120, 300, 600});
  metrics.DeclareCounter(kRenderingsTotal, "Documents rendered from runs, by format and outcome.");
  metrics.DeclareCounter(kDeliveriesTotal, "Mail deliveries of scheduled runs, by state reached.");
  metrics.DeclareCounter(kSignInsFailed, "Sign-ins refused for a wrong name or password.");
  metrics.DeclareCounter(kSignInsThrottled, "Sign-ins refused after too many failures.");
  metrics.DeclareCounter(kRequestsTotal, "HTTP requests answered, by route and status.");
  // Request bounds run from five milliseconds to ten seconds.
  metrics.DeclareHistogram(kRequestSeconds, "Time from a request to the end of its answer, by route.",
                           {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10});
  metrics.DeclareCounter(kConnectionsClosed,
                         "Connections closed before a worker took them, by reason: slow-header (no whole "
                         "header in time), address-full (the address held its share), gate-full.");
  metrics.DeclareGauge(kStreamsOpen, "Progress streams open.");
  metrics.DeclareGauge(kStoreInUse, "Connections to the store in use.");
  metrics.DeclareGauge(kStoreConnections, "Connections to the store open.");
  metrics.DeclareCounter(kStoreWaitSeconds, "Time spent waiting for a connection to the store.");
  metrics.DeclareCounter(kEngineLocksReleased,
                         "Mutexes of the database engine's shared files released after the process "
                         "holding them died, by file kind.");
}

}  // namespace

Metrics& PortalMetrics() {
  // The local static is initialised once, under the language's rule for local statics, so Declare
  // runs a single time even when several threads make the first call together. Later calls only
  // return the reference.
  static Metrics& metrics = [] () -> Metrics& {
    Declare(Metrics::Process());
    return Metrics::Process();
  }();
  return metrics;
}

}  // namespace reportserver
