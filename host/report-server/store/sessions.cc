/*
 * Keeps sign-in sessions as rows of SESSIONS keyed by the digest, reading through Store::Read and
 * writing each change in its own Store::Write transaction. Start sets the creation and last-seen
 * times to the same instant. Touch only moves last-seen forward, and End stamps the end time once.
 * Find turns a set end time into `ended`.
 */
#include "host/report-server/store/sessions.h"

namespace reportserver::store {

void Sessions::Start(const std::string& digest, const std::string& user, int64_t now_ms) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute(
        "INSERT INTO SESSIONS (ID_DIGEST, USER_NAME, CREATED_MS, LAST_SEEN_MS) "
        "VALUES (:pDigest, :pUser, :pAt, :pAt)",
        {digest, user, now_ms});
  });
}

std::optional<SessionRecord> Sessions::Find(const std::string& digest) {
  auto rows = store_.Read(
      "SELECT USER_NAME, CREATED_MS, LAST_SEEN_MS, ENDED_MS FROM SESSIONS WHERE ID_DIGEST = :pDigest",
      {digest});
  // An unknown digest has no row and yields nothing.
  if (rows->Eof()) return std::nullopt;
  SessionRecord session;
  session.user = rows->FieldByName("USER_NAME").AsString();
  session.created_ms = rows->FieldByName("CREATED_MS").AsLargeInt();
  session.last_seen_ms = rows->FieldByName("LAST_SEEN_MS").AsLargeInt();
  session.ended = !rows->FieldByName("ENDED_MS").IsNull();
  return session;
}

void Sessions::Touch(const std::string& digest, int64_t now_ms) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    // The `<` guard keeps a late or repeated touch from moving the time back, so concurrent
    // touches leave the latest one.
    t.Execute("UPDATE SESSIONS SET LAST_SEEN_MS = :pAt WHERE ID_DIGEST = :pDigest AND LAST_SEEN_MS < :pAt",
              {now_ms, digest});
  });
}

void Sessions::End(const std::string& digest, int64_t now_ms) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    // The `IS NULL` guard keeps the first end time, so ending twice changes nothing.
    t.Execute("UPDATE SESSIONS SET ENDED_MS = :pAt WHERE ID_DIGEST = :pDigest AND ENDED_MS IS NULL",
              {now_ms, digest});
  });
}

}  // namespace reportserver::store
