#include "host/report-server/run_request.h"

#include "host/report-server/auth/free_sql.h"
#include "host/report-server/office_scope.h"

namespace reportserver {

std::string FreeSqlRefusal(const ReportEntry& report, const std::vector<hosting::Edit>& edits) {
  for (const auto& [name, value] : edits) {
    if (!Catalogue::IsFreeSql(report, name)) continue;
    const std::string problem = auth::FreeSqlProblem(value);
    if (!problem.empty()) return problem;
  }
  return "";
}

RunRequest RequestRun(Catalogue& catalogue, Runner& runner, const ReportEntry& report,
                      std::vector<hosting::Edit> params, const auth::Caller& caller) {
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
  if (decision.refusal) return {403, *decision.refusal, nullptr};
  try {
    request.run = runner.Submit(report.name, std::move(decision.params), caller.user, decision.office);
  } catch (const std::exception& e) {
    return {503, std::string("não foi possível registrar a execução: ") + e.what(), nullptr};
  }
  return request;
}

}  // namespace reportserver
