// Sign-in sessions as the store keeps them: the digest of the session id
// (never the id), whose it is, when it began, when it was last used and when
// it ended. Expiry is decided by the caller (auth/sessions_policy.h) from
// these times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/report-server/store/store.h"

namespace reportserver::store {

struct SessionRecord {
  std::string user;
  int64_t created_ms = 0;
  int64_t last_seen_ms = 0;
  bool ended = false;
};

class Sessions {
 public:
  explicit Sessions(Store& store) : store_(store) {}

  void Start(const std::string& digest, const std::string& user, int64_t now_ms);
  std::optional<SessionRecord> Find(const std::string& digest);
  void Touch(const std::string& digest, int64_t now_ms);
  void End(const std::string& digest, int64_t now_ms);

 private:
  Store& store_;
};

}  // namespace reportserver::store
