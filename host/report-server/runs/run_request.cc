#include "host/report-server/runs/run_request.h"

#include "host/report-server/auth/free_sql.h"
#include "host/report-server/auth/secret.h"
#include "host/report-server/forms/office_scope.h"
#include "host/report-server/runs/run_labels.h"

namespace reportserver {

std::string FreeSqlRefusal(const ReportEntry& report, const std::vector<hosting::Edit>& edits) {
  for (const auto& [name, value] : edits) {
    if (!Catalogue::IsFreeSql(report, name)) continue;
    const std::string problem = auth::FreeSqlProblem(value);
    if (!problem.empty()) return problem;
  }
  return "";
}

namespace {

// Why the queue takes no more of the caller's runs, or empty.
std::string QueueFull(const store::QueuedCount& queued) {
  if (queued.person >= kMostQueuedPerPerson) {
    return "muitas execuções na fila: você já tem " + std::to_string(queued.person) +
           " aguardando (o máximo é " + std::to_string(kMostQueuedPerPerson) +
           "); espere alguma começar ou cancele uma";
  }
  if (queued.all >= kMostQueuedInAll) {
    return "a fila do portal está cheia (" + std::to_string(queued.all) +
           " execuções aguardando); tente de novo em alguns minutos";
  }
  return "";
}

// The office refusal with the offices by name, when `names` can give them.
std::string OfficeRefusalText(const OfficeDecision& decision, const auth::Caller& caller,
                              LookupSource* names) {
  if (!names) return *decision.refusal;
  std::vector<std::string> codes = caller.offices;
  codes.push_back(decision.refused_office);
  return NamedOfficeRefusal(caller.offices, decision.refused_office, OfficeNamesOf(*names, codes));
}

}  // namespace

RunRequest RequestRun(Catalogue& catalogue, Runner& runner, const ReportEntry& report,
                      std::vector<hosting::Edit> params, const auth::Caller& caller,
                      const std::function<void(const std::string& id)>& record, LookupSource* names) {
  RunRequest request;
  if (std::string problem = FreeSqlRefusal(report, params); !problem.empty()) {
    return {400, problem, nullptr};
  }
  // The edits are checked on the form here, after the caller's office
  // preset; the run repeats them, for the office the form ends on.
  OfficeDecision decision;
  try {
    decision = DecideOffice(catalogue, report, caller.offices, std::move(params));
  } catch (const hosting::ClosedControl& e) {
    return {409, e.what(), nullptr};
  } catch (const std::exception& e) {
    return {400, e.what(), nullptr};
  }
  if (decision.refusal) return {403, OfficeRefusalText(decision, caller, names), nullptr};
  try {
    if (std::string full = QueueFull(runner.Queued(caller.user)); !full.empty()) return {429, full, nullptr};
  } catch (const std::exception& e) {
    return {503, std::string("não foi possível consultar a fila de execuções: ") + e.what(), nullptr};
  }
  const std::string id = auth::RandomSecret(8);
  if (record) {
    try {
      record(id);
    } catch (const std::exception& e) {
      return {503, std::string("a execução não foi feita: não foi possível registrá-la na auditoria: ") + e.what(),
              nullptr};
    }
  }
  RunLabels labels = LabelRun(report, decision.form, decision.params, names);
  try {
    request.run = runner.Submit(report.name, std::move(decision.params), caller.user, decision.office, id,
                                std::move(labels));
  } catch (const std::exception& e) {
    return {503, std::string("não foi possível registrar a execução: ") + e.what(), nullptr};
  }
  return request;
}

}  // namespace reportserver
