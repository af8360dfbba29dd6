// The routes that help a person fill a form and follow a run: the lists of
// the agency's records offered by name (GET /api/lookups/LIST), the check of
// a form's values before a run (POST /api/reports/NAME/check), and a run's
// own address (GET /runs/ID: its report's page following that run).
#pragma once

#include "host/report-server/catalogue.h"
#include "host/report-server/lookups.h"
#include "host/report-server/runner.h"
#include "host/report-server/server.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace reportserver {

// The offices whose records the caller may see: office codes, or {"*"}.
OfficeScope CallerOffices(const httplib::Request& req);

// Adds the routes to `http`; `catalogue` and `runner` outlive it. The lists
// are read on `options.database`.
void InstallClerkRoutes(httplib::Server& http, Catalogue& catalogue, Runner& runner,
                        const ServerOptions& options);

}  // namespace reportserver
