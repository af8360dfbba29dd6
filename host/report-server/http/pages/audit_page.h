// The audit page for an administrador: the trail newest first, a page of
// rows at a time over all of it, filtered by person, action and period (days
// on the clocks of the agency's zone), and the same rows as CSV
// (GET /audit.csv, cells as `report-server audit` writes them).
#pragma once

#include <string>

namespace httplib {
class Server;
}

namespace reportserver {
namespace auth {
class HttpGate;
}
namespace store {
class Store;
}

void InstallAuditPage(httplib::Server& http, auth::HttpGate& gate, store::Store& portal_store,
                      const std::string& zone);

}  // namespace reportserver
