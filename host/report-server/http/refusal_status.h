// The HTTP status of each kind of refusal (refusal.h): the one place where
// the portal's "no" becomes a number.
#pragma once

#include "host/report-server/refusal.h"

namespace reportserver {

int StatusOf(RefusalKind kind);

}  // namespace reportserver
