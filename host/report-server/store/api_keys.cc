#include "host/report-server/store/api_keys.h"

namespace reportserver::store {

void ApiKeys::Add(const std::string& id, const std::string& digest, const std::string& user,
                  int64_t now_ms) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute(
        "INSERT INTO API_KEYS (ID, KEY_DIGEST, USER_NAME, CREATED_MS) "
        "VALUES (:pId, :pDigest, :pUser, :pAt)",
        {id, digest, user, now_ms});
  });
}

std::optional<KeyRecord> ApiKeys::FindWhere(const std::string& column, const std::string& value) {
  // `column` is one of this file's two literals, never a caller's text.
  auto rows = store_.Read("SELECT ID, USER_NAME, REVOKED_MS FROM API_KEYS WHERE " + column + " = :pValue",
                          {value});
  if (rows->Eof()) return std::nullopt;
  KeyRecord key;
  key.id = rows->FieldByName("ID").AsString();
  key.user = rows->FieldByName("USER_NAME").AsString();
  key.revoked = !rows->FieldByName("REVOKED_MS").IsNull();
  return key;
}

std::optional<KeyRecord> ApiKeys::Find(const std::string& id) { return FindWhere("ID", id); }

std::optional<KeyRecord> ApiKeys::FindByDigest(const std::string& digest) {
  return FindWhere("KEY_DIGEST", digest);
}

void ApiKeys::Revoke(const std::string& id, int64_t now_ms) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("UPDATE API_KEYS SET REVOKED_MS = :pAt WHERE ID = :pId AND REVOKED_MS IS NULL",
              {now_ms, id});
  });
}

}  // namespace reportserver::store
