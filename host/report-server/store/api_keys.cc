/*
 * Reads and writes rows of API_KEYS through the store. Find and FindByDigest share one query
 * builder, and Row turns each result row into a KeyRecord. Each change is a single statement in
 * its own write transaction. The digest is whatever the caller gives; this code only stores it and
 * looks it up.
 */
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

namespace {

constexpr char kColumns[] = "SELECT ID, USER_NAME, REVOKED_MS, CREATED_MS, LAST_USED_MS FROM API_KEYS";

KeyRecord Row(dataworks::TnClientDataSet& rows) {
  KeyRecord key;
  key.id = rows.FieldByName("ID").AsString();
  key.user = rows.FieldByName("USER_NAME").AsString();
  // Revocation is kept only as a flag; the revocation time is not carried into the record.
  key.revoked = !rows.FieldByName("REVOKED_MS").IsNull();
  key.created_ms = rows.FieldByName("CREATED_MS").AsLargeInt();
  // A key never used is left with an empty last_used_ms.
  if (!rows.FieldByName("LAST_USED_MS").IsNull()) {
    key.last_used_ms = rows.FieldByName("LAST_USED_MS").AsLargeInt();
  }
  return key;
}

}  // namespace

std::optional<KeyRecord> ApiKeys::FindWhere(const std::string& column, const std::string& value) {
  // `column` is one of this file's two literals, never a caller's text.
  auto rows = store_.Read(std::string(kColumns) + " WHERE " + column + " = :pValue", {value});
  // Only the first matching row is returned.
  if (rows->Eof()) return std::nullopt;
  return Row(*rows);
}

std::vector<KeyRecord> ApiKeys::OfUser(const std::string& user) {
  auto rows = store_.Read(std::string(kColumns) +
                              " WHERE USER_NAME = :pUser AND REVOKED_MS IS NULL ORDER BY CREATED_MS, ID",
                          {user});
  std::vector<KeyRecord> keys;
  for (; !rows->Eof(); rows->Next()) keys.push_back(Row(*rows));
  return keys;
}

void ApiKeys::MarkUsed(const std::string& id, int64_t now_ms) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("UPDATE API_KEYS SET LAST_USED_MS = :pAt WHERE ID = :pId", {now_ms, id});
  });
}

std::optional<KeyRecord> ApiKeys::Find(const std::string& id) { return FindWhere("ID", id); }

std::optional<KeyRecord> ApiKeys::FindByDigest(const std::string& digest) {
  return FindWhere("KEY_DIGEST", digest);
}

void ApiKeys::Revoke(const std::string& id, int64_t now_ms) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    // The IS NULL test keeps the first revocation time; revoking again, or an id that does not
    // exist, changes nothing and raises nothing.
    t.Execute("UPDATE API_KEYS SET REVOKED_MS = :pAt WHERE ID = :pId AND REVOKED_MS IS NULL",
              {now_ms, id});
  });
}

}  // namespace reportserver::store
