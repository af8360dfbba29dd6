// The routes that help a person fill a form: the lists of the agency's
// records offered by name (GET /api/lookups/LIST) and the check of a form's
// values before a run (POST /api/reports/NAME/check).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "host/report-server/forms/catalogue.h"
#include "host/report-server/forms/lookups.h"
#include "host/report-server/http/http_gate.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace reportserver {

// The offices whose records the caller may see: office codes, or {"*"};
// none without a caller.
OfficeScope CallerOffices(auth::HttpGate& gate, const httplib::Request& req);

// The names of `offices` in the agency database, by code; an office the
// database lacks, or cannot give now, is left out.
std::map<std::string, std::string> OfficeNames(LookupSource& lookups, const OfficeScope& offices);

// Adds the routes to `http`; `catalogue` and `gate` outlive it. The lists
// are read through `lookups`; date words are days of `zone`.
void InstallClerkRoutes(httplib::Server& http, Catalogue& catalogue, auth::HttpGate& gate,
                        std::shared_ptr<LookupSource> lookups, const std::string& zone);

}  // namespace reportserver
