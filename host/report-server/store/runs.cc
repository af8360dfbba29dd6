#include "host/report-server/store/runs.h"

#include <algorithm>

namespace reportserver::store {

const char kInterruptedError[] = "interrompido: o servidor foi reiniciado";

namespace {

constexpr char kColumns[] =
    "SELECT ID, REPORT, USER_NAME, OFFICE, PARAMS, STATE, ERROR_TEXT, CREATED_MS, STARTED_MS, "
    "ENDED_MS, DOCUMENTS FROM RUNS";

vcl::Variant Optional(const std::optional<int64_t>& value) {
  return value ? vcl::Variant(*value) : vcl::Variant(vcl::Null{});
}

std::optional<int64_t> OptionalTime(dataworks::TnClientDataSet& rows, const char* column) {
  auto& field = rows.FieldByName(column);
  if (field.IsNull()) return std::nullopt;
  return field.AsLargeInt();
}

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
  if (!rows.FieldByName("ERROR_TEXT").IsNull()) run.error = rows.FieldByName("ERROR_TEXT").AsString();
  run.created_ms = rows.FieldByName("CREATED_MS").AsLargeInt();
  run.started_ms = OptionalTime(rows, "STARTED_MS");
  run.ended_ms = OptionalTime(rows, "ENDED_MS");
  if (!rows.FieldByName("DOCUMENTS").IsNull()) {
    run.documents = ParsedOr(rows.FieldByName("DOCUMENTS").AsString(), nlohmann::json::object());
  }
  return run;
}

std::string Json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void RunStore::Record(const RunRecord& run) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute(
        "INSERT INTO RUNS (ID, REPORT, USER_NAME, OFFICE, PARAMS, STATE, ERROR_TEXT, CREATED_MS, "
        "STARTED_MS, ENDED_MS, DOCUMENTS) VALUES (:pId, :pReport, :pUser, :pOffice, :pParams, "
        ":pState, :pError, :pCreated, :pStarted, :pEnded, :pDocuments)",
        {run.id, run.report, run.user, run.office, Json(run.params), run.state,
         run.error ? vcl::Variant(*run.error) : vcl::Variant(vcl::Null{}), run.created_ms,
         Optional(run.started_ms), Optional(run.ended_ms), Json(run.documents)});
  });
}

void RunStore::SetState(const std::string& id, const std::string& state,
                        const std::optional<std::string>& error, std::optional<int64_t> started_ms,
                        std::optional<int64_t> ended_ms) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute(
        "UPDATE RUNS SET STATE = :pState, ERROR_TEXT = :pError, "
        "STARTED_MS = COALESCE(CAST(:pStarted AS BIGINT), STARTED_MS), ENDED_MS = COALESCE(CAST(:pEnded AS BIGINT), ENDED_MS) "
        "WHERE ID = :pId",
        {state, error ? vcl::Variant(*error) : vcl::Variant(vcl::Null{}), Optional(started_ms),
         Optional(ended_ms), id});
  });
}

void RunStore::SetDocuments(const std::string& id, const nlohmann::json& documents) {
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute("UPDATE RUNS SET DOCUMENTS = :pDocuments WHERE ID = :pId", {Json(documents), id});
  });
}

std::optional<RunRecord> RunStore::Find(const std::string& id) {
  auto rows = store_.Read(std::string(kColumns) + " WHERE ID = :pId", {id});
  if (rows->Eof()) return std::nullopt;
  return Row(*rows);
}

bool RunStore::Visible(const RunScope& scope, const RunRecord& run) {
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

int RunStore::InterruptUnfinished(int64_t now_ms) {
  auto rows = store_.Read(
      "SELECT COUNT(*) AS N FROM RUNS WHERE STATE IN ('queued', 'running')", {});
  const int count = rows->Fields(0).AsInteger();
  if (count == 0) return 0;
  store_.Write([&](dataworks::TnWriteTransaction& t) {
    t.Execute(
        "UPDATE RUNS SET STATE = 'failed', ERROR_TEXT = :pError, ENDED_MS = :pAt "
        "WHERE STATE IN ('queued', 'running')",
        {std::string(kInterruptedError), now_ms});
  });
  return count;
}

}  // namespace reportserver::store
