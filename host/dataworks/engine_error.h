// An error the database engine reported, with the engine's own codes kept
// beside its message, so that callers decide on what happened (a lost
// connection, a lock wait that ran out) by code, never by the wording of a
// message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/vcl/exceptions.h"

namespace dataworks {

// Codes of the engine's status vector this project acts on (iberror.h).
namespace engine_code {
constexpr int64_t kDeadlock = 335544336;
constexpr int64_t kLockConflict = 335544345;
constexpr int64_t kNoDuplicate = 335544349;
constexpr int64_t kUniqueKeyViolation = 335544665;
constexpr int64_t kUpdateConflict = 335544451;
constexpr int64_t kLockTimeout = 335544510;
constexpr int64_t kShutdown = 335544528;
constexpr int64_t kConnectionLost = 335544648;
constexpr int64_t kNetworkError = 335544721;
constexpr int64_t kNetReadError = 335544726;
constexpr int64_t kNetWriteError = 335544727;
constexpr int64_t kLostDbConnection = 335544741;
constexpr int64_t kAttachmentShutdown = 335544856;
}  // namespace engine_code

class TnEngineError : public vcl::Exception {
 public:
  // `codes`: the status vector's error codes, the main one first.
  TnEngineError(const std::string& message, std::vector<int64_t> codes)
      : vcl::Exception(message), codes_(std::move(codes)) {}

  const std::vector<int64_t>& Codes() const { return codes_; }
  bool Has(int64_t code) const;

  // The link to the database is gone (a server restarted or shut the
  // database down, the network dropped): the statement itself did not fail.
  bool ConnectionLost() const;
  // Another transaction holds the record: a conflict, or a wait for it that
  // ran past the transaction's lock time-out (which the engine reports as
  // the same conflict, or as kLockTimeout).
  bool RecordConflict() const;

 private:
  std::vector<int64_t> codes_;
};

}  // namespace dataworks
