/*
 * Installs the routes an operator's tools call. /readyz probes the portal store first and the
 * agency database only when the store answers. /metrics refreshes the run counts and the pool
 * figures from the store and the pool reporter on each request, then prints the exposition. The
 * pool reporter is one process-wide function, set through SetStorePoolReporter and guarded by a
 * mutex; /metrics copies it under the lock and calls it after the lock is released, so a slow
 * reporter never holds the lock.
 */
#include "host/report-server/http/ops_routes.h"

#include <httplib.h>

#include <memory>
#include <mutex>

#include "host/report-server/ops/log.h"
#include "host/dataworks/connection.h"
#include "host/report-server/ops/portal_metrics.h"
#include "host/report-server/http/readiness.h"
#include "host/report-server/http/http_json.h"

namespace reportserver {

namespace {

using httplib::Request;
using httplib::Response;

// Guards store_pool_reporter, which SetStorePoolReporter writes and each /metrics request reads
// from a server thread.
std::mutex reporter_mutex;
std::function<StorePoolUse()> store_pool_reporter;

void ReportStorePool(Metrics& metrics) {
  std::function<StorePoolUse()> reporter;
  {
    std::lock_guard<std::mutex> lock(reporter_mutex);
    reporter = store_pool_reporter;
  }
  // Without a reporter only the open-connection figure is set, to 1; the in-use and waiting
  // figures are left as they are.
  if (!reporter) return metrics.Set(kStoreConnections, {}, 1);
  const StorePoolUse use = reporter();
  metrics.Set(kStoreConnections, {}, use.open);
  metrics.Set(kStoreInUse, {}, use.in_use);
  metrics.Set(kStoreWaitSeconds, {}, use.waited_seconds);
}

// Runs queued and running in the store, whoever queued them; left as they
// were when the store does not answer.
void ReportRunsInStore(Metrics& metrics, store::Store& store) {
  // Both start at zero because a state with no matching run returns no row at all, so it must read
  // 0 rather than keep an older value.
  double queued = 0, running = 0;
  try {
    auto rows = store.Read(
        "SELECT STATE, COUNT(*) AS N FROM RUNS WHERE STATE IN ('queued', 'running') GROUP BY STATE");
    for (; !rows->Eof(); rows->Next()) {
      // Any STATE that is not 'queued' is taken as running; the WHERE clause keeps only those two.
      const double n = rows->FieldByName("N").AsInteger();
      (rows->FieldByName("STATE").AsString() == "queued" ? queued : running) = n;
    }
  } catch (const std::exception& e) {
    // The figures keep their last values; /readyz tells the store is out.
    LogEvent("metrics-runs-not-read", {{"error", e.what()}});
    // Returning before the Set calls is what keeps the figures at their last values.
    return;
  }
  metrics.Set(kRunsQueued, {}, queued);
  metrics.Set(kRunsRunning, {}, running);
}

bool MayReadMetrics(auth::HttpGate& gate, const Request& req) {
  // A loopback caller that sends no Authorization header passes; one that sends a header is judged
  // by it like anyone else.
  if (auth::IsLoopbackHost(auth::ClientAddress(req)) && !req.has_header("Authorization")) return true;
  // Only the Bearer scheme is considered, so the gate is never asked about other schemes.
  if (req.get_header_value("Authorization").rfind("Bearer ", 0) != 0) return false;
  auto caller = gate.CallerOf(req);
  // An administrador's key in open mode is refused as well.
  return caller && !caller->open_mode && caller->role == store::Role::kAdministrador;
}

}  // namespace

void SetStorePoolReporter(std::function<StorePoolUse()> reporter) {
  std::lock_guard<std::mutex> lock(reporter_mutex);
  store_pool_reporter = std::move(reporter);
}

void InstallOperationRoutes(httplib::Server& http, auth::HttpGate& gate, store::Store& store,
                            const OperationOptions& options) {
  PortalMetrics();  // every family shows from the start, even before it counts
  http.Get("/healthz", [](const Request&, Response& res) { SendJson(res, 200, {{"status", "ok"}}); });

  // The probe keeps a reference to `store`, so the store must outlive the server's routes.
  auto store_probe = std::make_shared<ReadinessProbe>("o armazenamento do portal", [&store] {
    store.Read("SELECT 1 FROM RDB$DATABASE");
  });
  // The options are captured by value, and each probe opens a new connection to the agency
  // database.
  auto database_probe = std::make_shared<ReadinessProbe>("o banco de dados da imobiliária", [options] {
    dataworks::TnConnection::Open(options.database, options.credentials)->Query("SELECT 1 FROM RDB$DATABASE", {});
  });
  http.Get("/readyz", [store_probe, database_probe](const Request&, Response& res) {
    auto problem = store_probe->Problem();
    // The database is asked only when the store answers, so when both are out the 503 names the
    // store.
    if (!problem) problem = database_probe->Problem();
    if (problem) return SendError(res, 503, "não está pronto: " + *problem);
    SendJson(res, 200, {{"status", "ok"}});
  });

  http.Get("/metrics", [&gate, &store](const Request& req, Response& res) {
    if (!MayReadMetrics(gate, req)) {
      return SendError(res, 403, "as métricas são só para este computador ou a chave de API de um administrador");
    }
    Metrics& metrics = PortalMetrics();
    // Both refreshes run before Exposition, so the text shows this request's figures.
    ReportRunsInStore(metrics, store);
    ReportStorePool(metrics);
    res.set_content(metrics.Exposition(), "text/plain; version=0.0.4; charset=utf-8");
  });
}

}  // namespace reportserver
