// The audit row of what a request did, in the caller's name and from the
// request's address (store/audit.h). Two ways, by what the answer needs:
// a run or a download is not given without its row, while a cancel (done
// already) or a refusal is answered whether its row is written or not.
#pragma once

#include <string>

#include "host/report-server/http/http_gate.h"
#include "host/report-server/store/store.h"

namespace httplib {
struct Request;
}

namespace reportserver {

// Writes the row; raises when the store does not take it.
void AuditRequest(store::Store& store, auth::HttpGate& gate, const httplib::Request& req,
                  const std::string& action, const std::string& target, const std::string& outcome);

// Writes the row; one the store does not take is told in the log.
void AuditRequestOrTell(store::Store& store, auth::HttpGate& gate, const httplib::Request& req,
                        const std::string& action, const std::string& target, const std::string& outcome);

}  // namespace reportserver
