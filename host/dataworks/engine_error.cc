/*
 * Sorts an engine error by its kept status codes. Has scans the whole vector, so a code anywhere
 * counts, not only the main one. ConnectionLost and RecordConflict each test a fixed set.
 */
#include "host/dataworks/engine_error.h"

#include <algorithm>

namespace dataworks {

bool TnEngineError::Has(int64_t code) const {
  return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

bool TnEngineError::ConnectionLost() const {
  using namespace engine_code;
  for (int64_t code : {kShutdown, kConnectionLost, kNetworkError, kNetReadError, kNetWriteError,
                       kLostDbConnection, kAttachmentShutdown}) {
    if (Has(code)) return true;
  }
  return false;
}

bool TnEngineError::RecordConflict() const {
  using namespace engine_code;
  return Has(kLockTimeout) || Has(kLockConflict) || Has(kDeadlock) || Has(kUpdateConflict);
}

}  // namespace dataworks
