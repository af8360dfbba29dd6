// The routes of the reports themselves:
//
//   GET  /api/reports             200 [{"name", "title", "version"}]
//   GET  /api/reports/NAME/form   200 the form as the caller may have it
//   POST /api/reports/NAME/form   {"edits": [["NAME", "VALUE"], ...]}: the form after them
//   POST /api/reports/NAME/runs   {"params": [...]}: 202 {"id"}, the run queued
//
// A form's office control is a choice of the caller's offices; a form or
// run for another office is refused (forms/office_scope.h), and so are
// free SQL conditions out of their rule. A run is queued only with its
// audit row written; a refused or failed one is audited too.
#pragma once

#include <memory>

#include "host/report-server/forms/catalogue.h"
#include "host/report-server/forms/lookups.h"
#include "host/report-server/http/http_gate.h"
#include "host/report-server/runs/runner.h"
#include "host/report-server/store/store.h"

namespace httplib {
class Server;
}

namespace reportserver {

// Adds the routes to `http`; the references outlive it.
void InstallReportRoutes(httplib::Server& http, Catalogue& catalogue, Runner& runner, auth::HttpGate& gate,
                         store::Store& store, std::shared_ptr<LookupSource> lookups);

}  // namespace reportserver
