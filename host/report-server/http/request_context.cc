#include "host/report-server/http/request_context.h"

namespace reportserver {

// One context per thread, made on first use and kept for the thread's life.
RequestContext& CurrentRequest() {
  thread_local RequestContext context;
  return context;
}

}  // namespace reportserver
