/*
 * Builds one audit entry per request: the current time, the caller's user (empty when the gate
 * knows no caller), the client address, the action, the target and the outcome. Both functions
 * share EntryOf and differ only in using the trail's Append, which raises, or AppendOrTell, which
 * logs a row the store does not take.
 */
#include "host/report-server/http/request_audit.h"

#include <httplib.h>

#include "host/report-server/store/audit.h"
#include "host/report-server/store/times.h"

namespace reportserver {

namespace {

store::AuditEntry EntryOf(auth::HttpGate& gate, const httplib::Request& req, const std::string& action,
                          const std::string& target, const std::string& outcome) {
  auto caller = gate.CallerOf(req);
  return {store::NowMs(), caller ? caller->user : "", auth::ClientAddress(req), action, target, outcome};
}

}  // namespace

void AuditRequest(store::Store& store, auth::HttpGate& gate, const httplib::Request& req,
                  const std::string& action, const std::string& target, const std::string& outcome) {
  store::AuditTrail(store).Append(EntryOf(gate, req, action, target, outcome));
}

void AuditRequestOrTell(store::Store& store, auth::HttpGate& gate, const httplib::Request& req,
                        const std::string& action, const std::string& target, const std::string& outcome) {
  store::AuditTrail(store).AppendOrTell(EntryOf(gate, req, action, target, outcome));
}

}  // namespace reportserver
