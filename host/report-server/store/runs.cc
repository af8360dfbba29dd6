/*
 * Keeps report runs, their claims and the live server instances in the RUNS, RUN_CLAIMS and
 * SERVER_INSTANCES tables, so several instances on one store can share the work. A run is recorded
 * as queued. An instance takes it with Claim, which inserts a RUN_CLAIMS row and marks the run
 * running in the same transaction. The instance then keeps its lease with Renew and finishes the
 * run through Update or EndRunning. State changes are conditional updates, and several writers
 * read the row back with Find to learn whether their change is the one stored. EndLapsed and
 * InterruptUnfinished fail runs whose lease lapsed or whose owner is gone, and the listing methods
 * filter by RunScope through Visible.
 */
#include "host/report-server/store/runs.h"

#include "host/report-server/ops/log.h"

#include <algorithm>

#include "host/report-server/json_dump.h"

namespace reportserver::store {

// EndLapsed and InterruptUnfinished write these texts, then compare the stored error with them to
// tell which runs they ended.
const char kInterruptedError[] = "interrompido: o servidor foi reiniciado";
const char kAbandonedError[] = "interrompido: a instância que o executava parou";

namespace {

// Row reads these columns by name, and every run query appends its WHERE and ORDER BY to this
// text.
constexpr char kColumns[] =
    "SELECT ID, REPORT, USER_NAME, OFFICE, PARAMS, STATE, ERROR_TEXT, CREATED_MS, STARTED_MS, "
    "ENDED_MS, DOCUMENTS, OWNER_INSTANCE, PROGRESS_CURRENT, PROGRESS_TOTAL, CANCEL_ASKED, TAKE_KEY, TITLE, SHOWN FROM RUNS";

// Until when a claim holds; claims made before leases hold from their making.
constexpr char kLeaseUntil[] = "COALESCE(C.LEASE_MS, C.CLAIMED_MS)";

// The order runs are taken in, and a run's place in it.
constexpr char kTakingOrder[] = " ORDER BY TAKE_KEY, CREATED_MS, ID";

// A value the store keeps as NULL when absent.
template <typename T>
vcl::Variant Optional(const std::optional<T>& value) {
  // An empty optional becomes a NULL parameter, so an absent error or time is stored as NULL
  // rather than as a default value.
  return value ? vcl::Variant(*value) : vcl::Variant(vcl::Null{});
}

// A NULL column comes back as an empty optional, so a run that never started has no start time
// rather than 0.
std::optional<int64_t> OptionalTime(dataworks::TnClientDataSet& rows, const char* column) {
  auto& field = rows.FieldByName(column);
  if (field.IsNull()) return std::nullopt;
  return field.AsLargeInt();
}

// Bad text yields a discarded value and the fallback is returned instead, so a damaged column
// never stops a run from loading. Valid JSON of any type is returned as parsed.
nlohmann::json ParsedOr(const std::string& text, nlohmann::json fallback) {
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  return value.is_discarded() ? fallback : value;
}

RunRecord Row(dataworks::TnClientDataSet& rows) {
  RunRecord run;
  run.id = rows.FieldByName("ID").AsString();
  run.report = rows.FieldByName("REPORT").AsString();
  run.user = rows.FieldByName("USER_NAME").AsString();
  run.office = rows.FieldByName("OFFICE").AsString();
  run.params = ParsedOr(rows.FieldByName("PARAMS").AsString(), nlohmann::json::array());
  run.state = rows.FieldByName("STATE").AsString();
  // A NULL ERROR_TEXT leaves error empty, while a stored empty string is a present, empty error.
  // The difference matters to the read-back comparisons in Update and EndRunning.
  if (!rows.FieldByName("ERROR_TEXT").IsNull()) run.error = rows.FieldByName("ERROR_TEXT").AsString();
  run.created_ms = rows.FieldByName("CREATED_MS").AsLargeInt();
  run.started_ms = OptionalTime(rows, "STARTED_MS");
  run.ended_ms = OptionalTime(rows, "ENDED_MS");
  // A NULL DOCUMENTS keeps the default empty object, which WithDocuments treats as having no
  // documents.
  if (!rows.FieldByName("DOCUMENTS").IsNull()) {
    run.documents = ParsedOr(rows.FieldByName("DOCUMENTS").AsString(), nlohmann::json::object());
  }
  run.owner = rows.FieldByName("OWNER_INSTANCE").AsString();
  run.progress_current = rows.FieldByName("PROGRESS_CURRENT").AsLargeInt();
  run.progress_total = rows.FieldByName("PROGRESS_TOTAL").AsLargeInt();
  run.cancel_asked = rows.FieldByName("CANCEL_ASKED").AsInteger() != 0;
  run.take_key = rows.FieldByName("TAKE_KEY").AsLargeInt();
  run.title = rows.FieldByName("TITLE").AsString();
  if (!rows.FieldByName("SHOWN").IsNull()) {
    run.shown = ParsedOr(rows.FieldByName("SHOWN").AsString(), nlohmann::json::array());
  }
  return run;
}

}  // namespace

// The record's progress and cancel_asked are not written here; only the later updates set those
// columns.
void RunStore::Record(const RunRecord& run) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute(
        "INSERT INTO RUNS (ID, REPORT, USER_NAME, OFFICE, PARAMS, STATE, ERROR_TEXT, CREATED_MS, "
        "STARTED_MS, ENDED_MS, DOCUMENTS, OWNER_INSTANCE, TAKE_KEY, TITLE, SHOWN) VALUES (:pId, "
        ":pReport, :pUser, :pOffice, :pParams, :pState, :pError, :pCreated, :pStarted, :pEnded, "
        ":pDocuments, :pOwner, :pKey, :pTitle, :pShown)",
        {run.id, run.report, run.user, run.office, DumpJson(run.params), run.state,
         Optional(run.error), run.created_ms,
         Optional(run.started_ms), Optional(run.ended_ms), DumpJson(run.documents), run.owner,
         run.take_key, run.title, DumpJson(run.shown)});
  });
}

// COALESCE keeps a stored time when its parameter is NULL. For example, SetState(id, "done",
// nullopt, nullopt, 5000) sets ENDED_MS to 5000 and leaves STARTED_MS as it was. The error is
// always written, so nullopt clears ERROR_TEXT. Unlike Update, nothing here checks the current
// state or owner.
void RunStore::SetState(const std::string& id, const std::string& state,
                        const std::optional<std::string>& error, std::optional<int64_t> started_ms,
                        std::optional<int64_t> ended_ms) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute(
        "UPDATE RUNS SET STATE = :pState, ERROR_TEXT = :pError, "
        "STARTED_MS = COALESCE(CAST(:pStarted AS BIGINT), STARTED_MS), ENDED_MS = COALESCE(CAST(:pEnded AS BIGINT), ENDED_MS) "
        "WHERE ID = :pId",
        {state, Optional(error), Optional(started_ms),
         Optional(ended_ms), id});
  });
}

bool RunStore::Update(const RunRecord& run) {
  // The guard accepts a queued or running run owned by run.owner. For a done record, a run already
  // done is accepted too, so documents can be added after the finish. A run that another instance
  // failed or cancelled is not overwritten.
  std::string still_ours = "STATE IN ('queued', 'running') AND OWNER_INSTANCE = :pOwner";
  if (run.state == "done") still_ours = "(" + still_ours + ") OR STATE = 'done'";
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute(
        "UPDATE RUNS SET STATE = :pState, ERROR_TEXT = :pError, "
        "STARTED_MS = COALESCE(CAST(:pStarted AS BIGINT), STARTED_MS), "
        "ENDED_MS = COALESCE(CAST(:pEnded AS BIGINT), ENDED_MS), DOCUMENTS = :pDocuments, "
        "PROGRESS_CURRENT = :pCurrent, PROGRESS_TOTAL = :pTotal WHERE ID = :pId AND (" +
            still_ours + ")",
        {run.state, Optional(run.error),
         Optional(run.started_ms), Optional(run.ended_ms), DumpJson(run.documents),
         run.progress_current, run.progress_total, run.id, run.owner});
  });
  // Success is read back: true when the stored state and error match the record. It is false, for
  // example, when another instance had already marked the run failed and the guard skipped the
  // write. A row that already held the same state and error also gives true.
  auto now = Find(run.id);
  return now && now->state == run.state && now->error == run.error;
}

void RunStore::SetDocuments(const std::string& id, const nlohmann::json& documents) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("UPDATE RUNS SET DOCUMENTS = :pDocuments WHERE ID = :pId", {DumpJson(documents), id});
  });
}

void RunStore::SetProgress(const std::string& id, int64_t current, int64_t total) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    // Only a running run takes progress, so a late report from a finished run cannot change its
    // final figures.
    t.Execute("UPDATE RUNS SET PROGRESS_CURRENT = :pCurrent, PROGRESS_TOTAL = :pTotal "
              "WHERE ID = :pId AND STATE = 'running'",
              {current, total, id});
  });
}

// Only sets the flag, whatever the run's state; nothing here stops the run.
void RunStore::AskCancel(const std::string& id) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("UPDATE RUNS SET CANCEL_ASKED = 1 WHERE ID = :pId", {id});
  });
}

bool RunStore::Claim(const std::string& id, const std::string& what, const std::string& owner,
                     int64_t now_ms, int64_t lease_ms) {
  // For the run itself, a look first avoids inserting a claim row for a run that is no longer
  // queued. Rendering claims skip this check.
  if (what.empty()) {
    auto run = Find(id);
    if (!run || run->state != "queued") return false;
  }
  try {
    // An empty what is stored as 'run', the name EndLapsed and QueuePosition look for in
    // RUN_CLAIMS.
    store_.Write([&](dataworks::TnWriteTransaction& t) {
      // The key refuses a second claim, whichever instance makes it.
      t.Execute("INSERT INTO RUN_CLAIMS (RUN_ID, WHAT, OWNER_INSTANCE, CLAIMED_MS, LEASE_MS) "
                "VALUES (:pId, :pWhat, :pOwner, :pAt, :pUntil)",
                {id, what.empty() ? std::string("run") : what, owner, now_ms, now_ms + lease_ms});
      // The state change shares the claim's transaction, so a claimed run is marked running at the
      // same time. The WHERE leaves unchanged a run that stopped being queued meanwhile.
      if (what.empty()) {
        t.Execute("UPDATE RUNS SET STATE = 'running', STARTED_MS = :pAt, OWNER_INSTANCE = :pOwner "
                  "WHERE ID = :pId AND STATE = 'queued'",
                  {now_ms, owner, id});
      }
    });
  } catch (const std::exception& e) {
    // Another instance claimed it first. Anything else (the store out of
    // reach) leaves it unclaimed too, for a later turn, and is told.
    if (!TakenByAnother(e)) LogEvent("run-not-claimed", {{"run", id}, {"error", e.what()}});
    // Every failed write returns false, whether the claim was lost to another claimer or the write
    // failed for another reason.
    return false;
  }
  // A run cancelled between the look and the claim stays cancelled.
  if (what.empty()) {
    // The claim row may exist while the UPDATE matched nothing. Only a run that is now running for
    // this owner counts as claimed.
    auto run = Find(id);
    return run && run->state == "running" && run->owner == owner;
  }
  return true;
}

std::string RunStore::ClaimOwner(const std::string& id, const std::string& what) {
  auto rows = store_.Read("SELECT OWNER_INSTANCE FROM RUN_CLAIMS WHERE RUN_ID = :pId AND WHAT = :pWhat",
                          {id, what});
  return rows->Eof() ? "" : rows->Fields(0).AsString();
}

std::optional<RunClaim> RunStore::FindClaim(const std::string& id, const std::string& what) {
  auto rows = store_.Read(std::string("SELECT C.OWNER_INSTANCE, ") + kLeaseUntil +
                              " AS UNTIL_MS FROM RUN_CLAIMS C WHERE C.RUN_ID = :pId AND C.WHAT = :pWhat",
                          {id, what});
  if (rows->Eof()) return std::nullopt;
  return RunClaim{rows->Fields(0).AsString(), rows->Fields(1).AsLargeInt()};
}

// All renewals go in one transaction. A claim that is gone or held by another owner matches no row
// and is left alone.
void RunStore::Renew(const std::vector<std::pair<std::string, std::string>>& claims,
                     const std::string& owner, int64_t until_ms) {
  if (claims.empty()) return;
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    for (const auto& [id, what] : claims) {
      t.Execute("UPDATE RUN_CLAIMS SET LEASE_MS = :pUntil "
                "WHERE RUN_ID = :pId AND WHAT = :pWhat AND OWNER_INSTANCE = :pOwner",
                {until_ms, id, what, owner});
    }
  });
}

bool RunStore::ReleaseLapsed(const std::string& id, const std::string& what, int64_t now_ms,
                             const std::string& owner) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    // An empty owner drops the owner condition, so any lapsed claim is removed; otherwise only
    // this owner's. With a lease ending at 1000, now 1000 keeps the claim and now 1001 removes it.
    t.Execute("DELETE FROM RUN_CLAIMS C WHERE C.RUN_ID = :pId AND C.WHAT = :pWhat AND " +
                  std::string(kLeaseUntil) + " < :pNow AND (CAST(:pOwner AS VARCHAR(64)) = '' OR C.OWNER_INSTANCE = :pOwner)",
              {id, what, now_ms, owner});
  });
  // Free means no claim row is left, whether this call removed it or it was already missing. A
  // claim that is renewed or not yet lapsed gives false.
  return !FindClaim(id, what);
}

std::vector<std::string> RunStore::EndLapsed(int64_t now_ms) {
  // The same condition is used in the read and again in each UPDATE, so a lease renewed between
  // the two keeps the run running.
  const std::string lapsed = std::string("EXISTS (SELECT 1 FROM RUN_CLAIMS C WHERE C.RUN_ID = R.ID ") +
                             "AND C.WHAT = 'run' AND " + kLeaseUntil + " < :pNow)";
  auto rows = store_.Read("SELECT R.ID FROM RUNS R WHERE R.STATE = 'running' AND " + lapsed, {now_ms});
  std::vector<std::string> found, ended;
  for (; !rows->Eof(); rows->Next()) found.push_back(rows->Fields(0).AsString());
  for (const std::string& id : found) {
    // Looked at again in the write: the lease may have been renewed, or the
    // run ended, meanwhile.
    store_.Write([&](dataworks::TnWriteTransaction& t) {
      t.Execute("UPDATE RUNS R SET STATE = 'failed', ERROR_TEXT = :pError, ENDED_MS = :pNow "
                "WHERE R.ID = :pId AND R.STATE = 'running' AND " + lapsed,
                {std::string(kAbandonedError), now_ms, id});
    });
    auto run = Find(id);
    // A run counts as ended only when the stored row shows this error afterwards.
    if (run && run->state == "failed" && run->error == kAbandonedError) ended.push_back(id);
  }
  return ended;
}

// There is no owner condition: whichever instance holds the run, only a running run changes.
bool RunStore::EndRunning(const std::string& id, const std::string& state,
                          const std::optional<std::string>& error, int64_t now_ms) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("UPDATE RUNS SET STATE = :pState, ERROR_TEXT = :pError, ENDED_MS = :pNow "
              "WHERE ID = :pId AND STATE = 'running'",
              {state, Optional(error), now_ms, id});
  });
  auto run = Find(id);
  // Read back as in Update, so a run already ended in another state gives false.
  return run && run->state == state && run->error == error;
}

void RunStore::Release(const std::string& id, const std::string& what) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("DELETE FROM RUN_CLAIMS WHERE RUN_ID = :pId AND WHAT = :pWhat", {id, what});
  });
}

std::vector<RunRecord> RunStore::Queued(size_t limit) {
  // Every queued row is read, and the loop stops at limit. The order is TAKE_KEY, then creation
  // time, then id.
  auto rows = store_.Read(std::string(kColumns) + " WHERE STATE = 'queued'" + kTakingOrder, {});
  std::vector<RunRecord> runs;
  for (; !rows->Eof() && runs.size() < limit; rows->Next()) runs.push_back(Row(*rows));
  return runs;
}

std::optional<RunRecord> RunStore::Find(const std::string& id) {
  auto rows = store_.Read(std::string(kColumns) + " WHERE ID = :pId", {id});
  if (rows->Eof()) return std::nullopt;
  return Row(*rows);
}

std::optional<int64_t> RunStore::QueuePosition(const std::string& id) {
  // Claiming a run marks it running in the same transaction; the claim is
  // looked at besides, so that a run being cancelled through its claim
  // never counts.
  auto rows = store_.Read(
      "SELECT COUNT(*) AS N FROM RUNS AHEAD JOIN RUNS R ON R.ID = :pId AND R.STATE = 'queued' "
      "AND NOT EXISTS (SELECT 1 FROM RUN_CLAIMS C WHERE C.RUN_ID = R.ID AND C.WHAT = 'run') "
      "WHERE AHEAD.STATE = 'queued' "
      "AND (AHEAD.TAKE_KEY < R.TAKE_KEY OR (AHEAD.TAKE_KEY = R.TAKE_KEY AND "
      "(AHEAD.CREATED_MS < R.CREATED_MS OR (AHEAD.CREATED_MS = R.CREATED_MS AND AHEAD.ID <= R.ID)))) "
      "AND NOT EXISTS (SELECT 1 FROM RUN_CLAIMS C WHERE C.RUN_ID = AHEAD.ID AND C.WHAT = 'run')",
      {id});
  // COUNT always yields one row. It is 0 when the run itself is not queued or is already claimed,
  // because the JOIN then finds nothing, and that returns nullopt. Example: if A (key 1), B (key
  // 2) and a later C (key 2) are all queued and unclaimed, C counts A, B and itself, giving 3.
  const int64_t place = rows->Fields(0).AsLargeInt();
  if (place == 0) return std::nullopt;
  return place;
}

std::optional<RunRecord> RunStore::Latest(const std::string& user, const std::string& report) {
  // ROWS 1 keeps only the newest run. Equal creation times go to the larger id.
  auto rows = store_.Read(std::string(kColumns) +
                              " WHERE USER_NAME = :pUser AND REPORT = :pReport ORDER BY CREATED_MS DESC, ID DESC ROWS 1",
                          {user, report});
  if (rows->Eof()) return std::nullopt;
  return Row(*rows);
}

QueuedCount RunStore::CountQueued(const std::string& user) {
  // One pass over the queued runs: the SUM counts the user's runs, and COALESCE turns the NULL sum
  // of an empty queue into 0.
  auto rows = store_.Read(
      "SELECT COUNT(*) AS ALL_QUEUED, COALESCE(SUM(IIF(USER_NAME = :pUser, 1, 0)), 0) AS PERSON "
      "FROM RUNS WHERE STATE = 'queued'",
      {user});
  return {rows->FieldByName("PERSON").AsLargeInt(), rows->FieldByName("ALL_QUEUED").AsLargeInt()};
}

bool RunStore::Visible(const RunScope& scope, const RunRecord& run) {
  // The run's own user and administradores always see it, and atendentes see only their own runs.
  // A gerente sees everything when AllOffices holds for its offices, otherwise only runs whose
  // office is one of its offices. A run with an empty office reaches a gerente only through
  // AllOffices.
  if (run.user == scope.user || scope.role == Role::kAdministrador) return true;
  if (scope.role != Role::kGerente) return false;
  if (AllOffices(scope.offices)) return true;
  return !run.office.empty() &&
         std::find(scope.offices.begin(), scope.offices.end(), run.office) != scope.offices.end();
}

std::vector<RunRecord> RunStore::List(const RunScope& scope, const std::string& report,
                                      size_t limit) {
  // The scope's own condition in SQL keeps the page small; Visible decides.
  std::string sql = std::string(kColumns) + " WHERE 1 = 1";
  vcl::VariantArray values;
  if (!report.empty()) {
    sql += " AND REPORT = :pReport";
    values.push_back(report);
  }
  // Only the atendente condition goes into SQL. A gerente's offices are left to Visible, so rows
  // keep being read past limit until limit visible ones are found or the rows run out.
  if (scope.role == Role::kAtendente) {
    sql += " AND USER_NAME = :pUser";
    values.push_back(scope.user);
  }
  sql += " ORDER BY CREATED_MS DESC, ID";
  auto rows = store_.Read(sql, values);
  std::vector<RunRecord> runs;
  for (; !rows->Eof() && runs.size() < limit; rows->Next()) {
    RunRecord run = Row(*rows);
    if (Visible(scope, run)) runs.push_back(std::move(run));
  }
  return runs;
}

std::vector<RunRecord> RunStore::Find(const RunScope& scope, const RunFilter& filter, size_t skip,
                                      size_t count) {
  // from_ms is always bound; its default of 0 admits every run created at or after time 0.
  std::string sql = std::string(kColumns) + " WHERE CREATED_MS >= :pFrom";
  vcl::VariantArray values{filter.from_ms};
  if (filter.before_ms) {
    sql += " AND CREATED_MS < :pBefore";
    values.push_back(*filter.before_ms);
  }
  if (!filter.report.empty()) {
    sql += " AND REPORT = :pReport";
    values.push_back(filter.report);
  }
  // An atendente's own runs whatever person the filter names.
  const std::string user = scope.role == Role::kAtendente ? scope.user : filter.user;
  if (!user.empty()) {
    sql += " AND USER_NAME = :pUser";
    values.push_back(user);
  }
  sql += " ORDER BY CREATED_MS DESC, ID";
  auto rows = store_.Read(sql, values);
  std::vector<RunRecord> runs;
  size_t passed = 0;
  for (; !rows->Eof() && runs.size() < count; rows->Next()) {
    RunRecord run = Row(*rows);
    if (!Visible(scope, run)) continue;
    // Skipping counts only visible runs, so for example skip 20 and count 20 give the 21st to 40th
    // visible runs.
    if (passed++ < skip) continue;
    runs.push_back(std::move(run));
  }
  return runs;
}

std::vector<std::string> RunStore::InterruptUnfinished(
    int64_t now_ms, const std::function<bool(const std::string& owner)>& alive, bool restarted) {
  // After a restart, queued runs are failed too; otherwise only running ones are. The same set of
  // states guards the UPDATE below.
  const std::string states = restarted ? "('queued', 'running')" : "('running')";
  auto rows = store_.Read(std::string(kColumns) + " WHERE STATE IN " + states, {});
  std::vector<std::string> gone, ended;
  for (; !rows->Eof(); rows->Next()) {
    RunRecord run = Row(*rows);
    if (!alive(run.owner)) gone.push_back(run.id);
  }
  const std::string error = restarted ? kInterruptedError : kAbandonedError;
  for (const std::string& id : gone) {
    // The state is checked again: the run may have ended meanwhile.
    store_.Write([&](dataworks::TnWriteTransaction& t) {
      t.Execute(
          "UPDATE RUNS SET STATE = 'failed', ERROR_TEXT = :pError, ENDED_MS = :pAt "
          "WHERE ID = :pId AND STATE IN " + states,
          {error, now_ms, id});
    });
    auto run = Find(id);
    // The end time must also equal now_ms, so a run failed with the same error by another call at
    // another time is not counted.
    if (run && run->state == "failed" && run->error == error && run->ended_ms == now_ms) ended.push_back(id);
  }
  return ended;
}

void RunStore::Announce(const ServerInstance& instance) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    // Keeps one row per name: the first announcement inserts it, and later ones update the place
    // and lease.
    t.Execute("UPDATE OR INSERT INTO SERVER_INSTANCES (NAME, PLACE, LEASE_MS) "
              "VALUES (:pName, :pPlace, :pUntil) MATCHING (NAME)",
              {instance.name, instance.place, instance.lease_until_ms});
  });
}

void RunStore::Withdraw(const std::string& name) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("DELETE FROM SERVER_INSTANCES WHERE NAME = :pName", {name});
  });
}

std::vector<ServerInstance> RunStore::Instances() {
  auto rows = store_.Read("SELECT NAME, PLACE, LEASE_MS FROM SERVER_INSTANCES", {});
  std::vector<ServerInstance> instances;
  for (; !rows->Eof(); rows->Next()) {
    instances.push_back({rows->Fields(0).AsString(), rows->Fields(1).AsString(),
                         rows->Fields(2).AsLargeInt()});
  }
  return instances;
}

// The comparison is strict, so a lease ending exactly at before_ms is kept.
void RunStore::ForgetInstances(int64_t before_ms) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("DELETE FROM SERVER_INSTANCES WHERE LEASE_MS < :pBefore", {before_ms});
  });
}

std::vector<int64_t> RunStore::RecentDurations(const std::string& report, size_t limit) {
  // limit goes into the SQL text as a number. Runs missing either time are left out, and the
  // newest end comes first.
  auto rows = store_.Read(
      "SELECT ENDED_MS - STARTED_MS AS TOOK FROM RUNS WHERE REPORT = :pReport AND STATE = 'done' "
      "AND STARTED_MS IS NOT NULL AND ENDED_MS IS NOT NULL ORDER BY ENDED_MS DESC ROWS " +
          std::to_string(limit),
      {report});
  std::vector<int64_t> durations;
  for (; !rows->Eof(); rows->Next()) durations.push_back(rows->Fields(0).AsLargeInt());
  return durations;
}

std::vector<RunRecord> RunStore::WithDocuments() {
  auto rows = store_.Read(std::string(kColumns) +
                          " WHERE STATE = 'done' AND DOCUMENTS IS NOT NULL ORDER BY ENDED_MS, ID", {});
  std::vector<RunRecord> runs;
  for (; !rows->Eof(); rows->Next()) {
    RunRecord run = Row(*rows);
    // The SQL already drops NULL DOCUMENTS. This check also drops text that failed to parse (the
    // empty fallback), JSON that is not an object, and empty objects.
    if (run.documents.is_object() && !run.documents.empty()) runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace reportserver::store
