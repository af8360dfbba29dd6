// The audit trail: who did what, when, from where, and how it ended. Rows are
// only ever appended (the store's trigger refuses any change or deletion).
// Actions: sign-in, sign-in-failed, sign-out, run, run-end, cancel, download,
// user, key, schedule, delivery. A row written while a request is served
// carries that request's id (its X-Request-Id), so the log tells how.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/report-server/store/store.h"

namespace reportserver::store {

struct AuditEntry {
  int64_t at_ms = 0;
  std::string user;
  std::string address;
  std::string action;
  std::string target;
  std::string outcome;
  std::string request_id = {};  // empty: the request being served on this thread, if any
};

// The outcome of a sign-in refused because of too many failures: such
// attempts are recorded but do not count as failures themselves.
extern const char kThrottledOutcome[];

// Writes the entry's row in `t` (texts cut to their columns); for a row that
// must be written with other changes at once.
void InsertAuditRow(dataworks::TnWriteTransaction& t, const AuditEntry& entry);

// Which rows of the trail to read: from `from_ms` on, before `before_ms`
// when given, of one person and one action when those are not empty.
struct AuditQuery {
  int64_t from_ms = 0;
  std::optional<int64_t> before_ms;
  std::string user;
  std::string action;
};

class AuditTrail {
 public:
  explicit AuditTrail(Store& store) : store_(store) {}

  // Texts longer than their columns are cut (at a character boundary).
  // Raises when the store does not take the row: an access that needs its
  // row (a run, a download) is then refused.
  void Append(const AuditEntry& entry);
  // For the row of something done already, whose answer goes either way:
  // a row the store does not take is told in the log (ops/log.h), or on
  // standard error when there is none.
  void AppendOrTell(const AuditEntry& entry);
  // Entries at or after `since_ms`, oldest first (`newest_first`: newest
  // first), at most `limit` when one is given, otherwise every one.
  std::vector<AuditEntry> Since(int64_t since_ms, std::optional<size_t> limit = std::nullopt,
                                bool newest_first = false);
  // The rows `query` names, newest first, `skip` of them passed over and at
  // most `count` when one is given.
  std::vector<AuditEntry> Find(const AuditQuery& query, size_t skip, std::optional<size_t> count);
  // How many rows `query` names.
  int64_t Count(const AuditQuery& query);
  // Failed sign-ins (not counting throttled ones) since `since_ms` for the
  // account, or from the address.
  int FailuresOfUser(const std::string& user, int64_t since_ms);
  int FailuresFromAddress(const std::string& address, int64_t since_ms);

 private:
  int CountFailures(const std::string& column, const std::string& value, int64_t since_ms);
  Store& store_;
};

}  // namespace reportserver::store
