/*
 * Writes rows to AUDIT_TRAIL and reads them back. Conditions builds the WHERE clause that Find and
 * Count share, and Entries turns result rows into AuditEntry values. Append writes a row in its
 * own transaction, while InsertAuditRow lets a caller add the row inside a transaction it already
 * holds. AppendOrTell reports a failed write instead of raising it. CountFailures counts failed
 * sign-ins by account or by address, leaving out throttled attempts.
 */
#include "host/report-server/store/audit.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

#include "host/report-server/ops/log.h"
#include "host/report-server/http/request_context.h"
#include "host/vcl/strings.h"

namespace reportserver::store {

const char kThrottledOutcome[] = "bloqueado: tentativas demais";

namespace {

// The WHERE clause of `query` and its values, in the order it names them.
std::string Conditions(const AuditQuery& query, vcl::VariantArray& values) {
  // from_ms is always part of the clause. Values are pushed in the order the placeholders appear:
  // with user "ana", action "run" and no before_ms, the values are {from_ms, "ana", "run"}.
  std::string where = "AT_MS >= :pFrom";
  values.push_back(query.from_ms);
  if (query.before_ms) {
    where += " AND AT_MS < :pBefore";
    values.push_back(*query.before_ms);
  }
  if (!query.user.empty()) {
    where += " AND USER_NAME = :pUser";
    values.push_back(query.user);
  }
  if (!query.action.empty()) {
    where += " AND ACTION_NAME = :pAction";
    values.push_back(query.action);
  }
  return where;
}

std::vector<AuditEntry> Entries(dataworks::TnClientDataSet& rows) {
  std::vector<AuditEntry> entries;
  for (; !rows.Eof(); rows.Next()) {
    entries.push_back({rows.FieldByName("AT_MS").AsLargeInt(), rows.FieldByName("USER_NAME").AsString(),
                       rows.FieldByName("ADDRESS").AsString(), rows.FieldByName("ACTION_NAME").AsString(),
                       rows.FieldByName("TARGET").AsString(), rows.FieldByName("OUTCOME").AsString(),
                       rows.FieldByName("REQUEST_ID").AsString()});
  }
  return entries;
}

constexpr char kColumns[] = "AT_MS, USER_NAME, ADDRESS, ACTION_NAME, TARGET, OUTCOME, REQUEST_ID";

}  // namespace

void InsertAuditRow(dataworks::TnWriteTransaction& t, const AuditEntry& entry) {
  // A request id the caller gives wins; an empty one takes the id of the request served on this
  // thread.
  const std::string request_id = entry.request_id.empty() ? CurrentRequest().id : entry.request_id;
  // Each text is cut with CutUtf8 to 64, 64, 32, 1000, 1000 and 32, so an over-long value is
  // shortened rather than the row being refused.
  t.Execute(
      "INSERT INTO AUDIT_TRAIL (AT_MS, USER_NAME, ADDRESS, ACTION_NAME, TARGET, OUTCOME, REQUEST_ID) "
      "VALUES (:pAt, :pUser, :pAddress, :pAction, :pTarget, :pOutcome, :pRequest)",
      {entry.at_ms, vcl::CutUtf8(entry.user, 64), vcl::CutUtf8(entry.address, 64), vcl::CutUtf8(entry.action, 32),
       vcl::CutUtf8(entry.target, 1000), vcl::CutUtf8(entry.outcome, 1000), vcl::CutUtf8(request_id, 32)});
}

void AuditTrail::Append(const AuditEntry& entry) {
  store_.Write([&](dataworks::TnWriteTransaction& t) { InsertAuditRow(t, entry); });
}

void AuditTrail::AppendOrTell(const AuditEntry& entry) {
  try {
    Append(entry);
  } catch (const std::exception& e) {
    // Before the log has started, the failure goes to standard error instead.
    if (LogStarted()) {
      return LogEvent("audit-not-written", {{"user", entry.user}, {"action", entry.action}, {"target", entry.target},
                                            {"outcome", entry.outcome}, {"error", e.what()}});
    }
    std::cerr << "report-server: auditoria não gravada (" << entry.user << " " << entry.action << " "
              << entry.target << ": " << entry.outcome << "): " << e.what() << std::endl;
  }
}

std::vector<AuditEntry> AuditTrail::Since(int64_t since_ms, std::optional<size_t> limit,
                                          bool newest_first) {
  const std::string first =
      limit ? "FIRST " + std::to_string(std::min<size_t>(*limit, INT32_MAX)) + " " : "";
  auto rows = store_.Read("SELECT " + first + kColumns + " FROM AUDIT_TRAIL WHERE AT_MS >= :pSince ORDER BY " +
                              (newest_first ? "AT_MS DESC, SEQ DESC" : "AT_MS, SEQ"),
                          {since_ms});
  return Entries(*rows);
}

std::vector<AuditEntry> AuditTrail::Find(const AuditQuery& query, size_t skip, std::optional<size_t> count) {
  vcl::VariantArray values;
  const std::string where = Conditions(query, values);
  const std::string first = count ? "FIRST " + std::to_string(std::min<size_t>(*count, INT32_MAX)) + " " : "";
  // FIRST comes before SKIP. For example, skip 20 with count 10 gives "SELECT FIRST 10 SKIP 20
  // ...", which is rows 21 to 30, newest first.
  auto rows = store_.Read("SELECT " + first + "SKIP " + std::to_string(std::min<size_t>(skip, INT32_MAX)) + " " +
                              kColumns + " FROM AUDIT_TRAIL WHERE " + where + " ORDER BY AT_MS DESC, SEQ DESC",
                          values);
  return Entries(*rows);
}

int64_t AuditTrail::Count(const AuditQuery& query) {
  vcl::VariantArray values;
  const std::string where = Conditions(query, values);
  // This uses the same Conditions as Find, so the count agrees with the rows Find pages through.
  auto rows = store_.Read("SELECT COUNT(*) AS N FROM AUDIT_TRAIL WHERE " + where, values);
  return rows->Fields(0).AsLargeInt();
}

int AuditTrail::CountFailures(const std::string& column, const std::string& value, int64_t since_ms) {
  // `column` is one of this file's two literals, never a caller's text.
  auto rows = store_.Read("SELECT COUNT(*) AS N FROM AUDIT_TRAIL WHERE " + column +
                              " = :pValue AND AT_MS >= :pSince AND ACTION_NAME = 'sign-in-failed' "
                              "AND OUTCOME <> :pThrottled",
                          {value, since_ms, std::string(kThrottledOutcome)});
  return rows->Fields(0).AsInteger();
}

int AuditTrail::FailuresOfUser(const std::string& user, int64_t since_ms) {
  return CountFailures("USER_NAME", user, since_ms);
}

int AuditTrail::FailuresFromAddress(const std::string& address, int64_t since_ms) {
  return CountFailures("ADDRESS", address, since_ms);
}

}  // namespace reportserver::store
