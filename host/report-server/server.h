// The portal's HTTP side: the pages and the JSON API, and the rules every
// request passes first (Host and sign-in through auth::HttpGate, same
// origin, JSON bodies, size limit).
#pragma once

#include <memory>
#include <string>

#include "host/report-server/auth/http_gate.h"
#include "host/report-server/catalogue.h"
#include "host/report-server/runner.h"

namespace httplib {
class Server;
}

namespace reportserver {

struct ServerOptions {
  bool allow_free_sql = false;
};

// Sets up every route of `http` on `catalogue`, `runner` and `gate`, which
// outlive it.
void InstallRoutes(httplib::Server& http, Catalogue& catalogue, Runner& runner,
                   auth::HttpGate& gate, const ServerOptions& options);

// The largest request body accepted (larger: 413).
constexpr size_t kMaxBody = 1 << 20;

}  // namespace reportserver
