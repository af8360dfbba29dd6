// The routes of runs, answered only to those whose scope reaches them
// (404 otherwise):
//
//   GET    /api/runs[?limit=N&report=NAME]   200 [state], newest first
//   GET    /api/runs/ID                      200 state
//   DELETE /api/runs/ID                      200 state, the run cancelled (audited)
//   GET    /api/runs/ID/events               the run's progress as server-sent events
//   GET    /api/runs/ID/output.EXT           the document (audited; 503 without its row)
//   GET    /runs/ID, /runs                   the run's page, "Meus relatórios"
#pragma once

#include <cstddef>
#include <string>

#include "host/report-server/forms/catalogue.h"
#include "host/report-server/http/http_gate.h"
#include "host/report-server/runs/runner.h"
#include "host/report-server/store/store.h"

namespace httplib {
class Server;
}

namespace reportserver {

// Progress streams open at once (more: 429). Each holds a worker thread
// while its run lasts, so together they must leave most of the workers
// (main.cc) to everything else; a person rarely follows more than a couple
// of runs at a time, and the pages poll the run's state when refused.
constexpr size_t kStreamsPerPerson = 4;
constexpr size_t kStreamsInAll = 64;

// Adds the routes to `http`; the references outlive it. Dates on the pages
// are read in `zone`.
void InstallRunRoutes(httplib::Server& http, Catalogue& catalogue, Runner& runner, auth::HttpGate& gate,
                      store::Store& store, const std::string& zone);

}  // namespace reportserver
