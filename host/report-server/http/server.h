// The portal's HTTP side: the pages and the JSON API, and the rules every
// request passes first (Host and sign-in through auth::HttpGate, same
// origin, JSON bodies, size limit).
#pragma once

#include <memory>
#include <string>

#include "host/dataworks/credentials.h"
#include "host/report-server/http/http_gate.h"
#include "host/report-server/forms/catalogue.h"
#include "host/report-server/forms/lookups.h"
#include "host/report-server/runs/runner.h"
#include "host/report-server/scheduler/recurrence.h"

namespace httplib {
class Server;
}

namespace reportserver {

struct ServerOptions {
  bool allow_free_sql = false;
  std::string database;                  // the agency database, for the forms' lists
  dataworks::TnCredentials credentials;  // to open it
  bool strict_transport = false;         // served over TLS: Strict-Transport-Security on every answer
  // The agency's time zone: date words ("hoje") are its days.
  std::string time_zone = scheduler::kDefaultZone;
  // The forms' lists; none: made here from `database` and `credentials`.
  std::shared_ptr<LookupSource> lookups;
};

// Sets up every route of `http` on `catalogue`, `runner`, `gate` and
// `store`, which outlive it. Runs are answered only to those whose scope
// reaches them (404 otherwise); runs, cancels and downloads are audited.
void InstallRoutes(httplib::Server& http, Catalogue& catalogue, Runner& runner,
                   auth::HttpGate& gate, store::Store& store, const ServerOptions& options);

// The largest request body accepted (larger: 413).
constexpr size_t kMaxBody = 1 << 20;

}  // namespace reportserver
