// The routes an operator's tools call, open without signing in:
//   GET /healthz  200 while the process serves;
//   GET /readyz   200 when the store and the agency database answer within a
//                 second, else 503 {"error"} with the reason;
//   GET /metrics  the Prometheus exposition, for a caller on this machine
//                 or an administrador's API key (else 403).
#pragma once

#include <functional>
#include <string>

#include "host/dataworks/credentials.h"
#include "host/report-server/http/http_gate.h"
#include "host/report-server/store/store.h"

namespace httplib {
class Server;
}

namespace reportserver {

struct OperationOptions {
  std::string database;                  // the agency database
  dataworks::TnCredentials credentials;  // to open it
};

void InstallOperationRoutes(httplib::Server& http, auth::HttpGate& gate, store::Store& store,
                            const OperationOptions& options);

// The store's connections for /metrics: open, in use, and the seconds spent
// waiting for one so far.
struct StorePoolUse {
  double open = 0;
  double in_use = 0;
  double waited_seconds = 0;
};

// Where /metrics reads the store's pool from (store/connection_pool.h);
// until set, the exposition says one connection open and nothing of its use.
void SetStorePoolReporter(std::function<StorePoolUse()> reporter);

}  // namespace reportserver
