/*
 * Maps each refusal kind to its HTTP status and sends a refusal as a JSON error with that status.
 * SendRefusal goes through StatusOf, so a kind gets the same number wherever it is answered.
 */
#include "host/report-server/http/refusal_status.h"

#include "host/report-server/http/http_json.h"

namespace reportserver {

int StatusOf(RefusalKind kind) {
  switch (kind) {
    case RefusalKind::kInvalid: return 400;
    case RefusalKind::kNotAllowed: return 403;
    case RefusalKind::kNotFound: return 404;
    case RefusalKind::kConflict: return 409;
    case RefusalKind::kGone: return 410;
    case RefusalKind::kTooMany: return 429;
    case RefusalKind::kNotBuilt: return 501;
    case RefusalKind::kUnavailable: return 503;
    case RefusalKind::kFailed: return 500;
  }
  // A value outside the enumerators, such as one cast from an int, falls through the switch and is
  // answered as 500, like kFailed.
  return 500;
}

void SendRefusal(httplib::Response& res, const Refusal& refusal) {
  SendError(res, StatusOf(refusal.kind()), refusal.what());
}

}  // namespace reportserver
