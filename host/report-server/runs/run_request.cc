#include "host/report-server/runs/run_request.h"

#include <functional>

#include "host/hosting/mutex.h"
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

RunRequest Refused(RefusalKind kind, const std::string& why) { return {nullptr, Refusal(kind, why)}; }

// One person's requests take their turn between counting the queue and
// queueing, so that two at the same instant cannot both pass the bound.
// (People share a lock by the hash of their name; another instance on the
// same store is not held by it.)
hosting::Mutex& QueueTurnOf(const std::string& user) {
  static hosting::Mutex turns[16];
  return turns[std::hash<std::string>{}(user) % 16];
}

}  // namespace

RunRequest RequestRun(Catalogue& catalogue, Runner& runner, const ReportEntry& report,
                      std::vector<hosting::Edit> params, const auth::Caller& caller,
                      const std::function<void(const std::string& id)>& record, LookupSource* names) {
  if (std::string problem = FreeSqlRefusal(report, params); !problem.empty()) {
    return Refused(RefusalKind::kInvalid, problem);
  }
  // The edits are checked on the form here, after the caller's office
  // preset; the run repeats them, for the office the form ends on.
  OfficeDecision decision;
  try {
    decision = AllowedOffice(catalogue, report, caller.offices, std::move(params), names);
  } catch (const Refusal& refusal) {
    return {nullptr, refusal};
  }
  hosting::MutexLock turn(&QueueTurnOf(caller.user));
  try {
    if (std::string full = QueueFull(runner.Queued(caller.user)); !full.empty()) {
      return Refused(RefusalKind::kTooMany, full);
    }
  } catch (const std::exception& e) {
    return Refused(RefusalKind::kUnavailable, std::string("não foi possível consultar a fila de execuções: ") + e.what());
  }
  const std::string id = auth::RandomSecret(8);
  if (record) {
    try {
      record(id);
    } catch (const std::exception& e) {
      return Refused(RefusalKind::kUnavailable,
                     std::string("a execução não foi feita: não foi possível registrá-la na auditoria: ") + e.what());
    }
  }
  RunLabels labels = LabelRun(report, decision.form, decision.params, names);
  RunRequest request;
  try {
    request.run = runner.Submit(report.name, std::move(decision.params), caller.user, decision.office, id,
                                std::move(labels));
  } catch (const std::exception& e) {
    return Refused(RefusalKind::kUnavailable, std::string("não foi possível registrar a execução: ") + e.what());
  }
  return request;
}

}  // namespace reportserver
