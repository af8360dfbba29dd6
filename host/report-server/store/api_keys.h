// API keys as the store keeps them: an id to name the key by, the digest of
// the key (never the key), its owner, when it was made, last used and
// revoked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/report-server/store/store.h"

namespace reportserver::store {

struct KeyRecord {
  std::string id;
  std::string user;
  bool revoked = false;
  int64_t created_ms = 0;
  std::optional<int64_t> last_used_ms;
};

class ApiKeys {
 public:
  explicit ApiKeys(Store& store) : store_(store) {}

  void Add(const std::string& id, const std::string& digest, const std::string& user, int64_t now_ms);
  std::optional<KeyRecord> Find(const std::string& id);
  std::optional<KeyRecord> FindByDigest(const std::string& digest);
  void Revoke(const std::string& id, int64_t now_ms);
  // The person's keys not revoked, oldest first.
  std::vector<KeyRecord> OfUser(const std::string& user);
  void MarkUsed(const std::string& id, int64_t now_ms);

 private:
  std::optional<KeyRecord> FindWhere(const std::string& column, const std::string& value);
  Store& store_;
};

}  // namespace reportserver::store
