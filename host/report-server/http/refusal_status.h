// The HTTP status of each kind of refusal (refusal.h): the one place where
// the portal's "no" becomes a number.
#pragma once

#include "host/report-server/refusal.h"

namespace httplib {
struct Response;
}

namespace reportserver {

int StatusOf(RefusalKind kind);

// Answers {"error": its sentence} with the status of its kind.
void SendRefusal(httplib::Response& res, const Refusal& refusal);

}  // namespace reportserver
