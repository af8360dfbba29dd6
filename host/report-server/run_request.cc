/*
 * Turns a person's or a schedule's request into a queued run or a refusal with its HTTP status.
 * The free SQL check comes first, then the office decision shapes the parameters, then labels are
 * made and the run is handed to the runner. The first step that says no ends the request.
 */
#include "host/report-server/run_request.h"

#include "host/report-server/auth/free_sql.h"
#include "host/report-server/office_scope.h"
#include "host/report-server/run_labels.h"

namespace reportserver {

// Only edits that the catalogue marks as free SQL are checked, and the first problem found is
// returned.
std::string FreeSqlRefusal(const ReportEntry& report, const std::vector<hosting::Edit>& edits) {
  for (const auto& [name, value] : edits) {
    if (!Catalogue::IsFreeSql(report, name)) continue;
    const std::string problem = auth::FreeSqlProblem(value);
    if (!problem.empty()) return problem;
  }
  return "";
}

RunRequest RequestRun(Catalogue& catalogue, Runner& runner, const ReportEntry& report,
                      std::vector<hosting::Edit> params, const auth::Caller& caller,
                      LookupSource* names) {
  RunRequest request;
  if (std::string problem = FreeSqlRefusal(report, params); !problem.empty()) {
    return {400, problem, nullptr};
  }
  // The edits are checked on the form here, after the caller's office
  // preset; the run repeats them, for the office the form ends on.
  OfficeDecision decision;
  // A closed control answers 409, and any other exception from the decision answers 400.
  try {
    decision = DecideOffice(catalogue, report, caller.offices, std::move(params));
  } catch (const hosting::ClosedControl& e) {
    return {409, e.what(), nullptr};
  } catch (const std::exception& e) {
    return {400, e.what(), nullptr};
  }
  if (decision.refusal) {
    // Without a lookup source the decision's own sentence is used; with one, the caller's offices
    // and the refused one are named in a single lookup.
    if (!names) return {403, *decision.refusal, nullptr};
    std::vector<std::string> codes = caller.offices;
    codes.push_back(decision.refused_office);
    return {403,
            NamedOfficeRefusal(caller.offices, decision.refused_office, OfficeNamesOf(*names, codes)),
            nullptr};
  }
  RunLabels labels = LabelRun(report, decision.form, decision.params, names);
  try {
    request.run = runner.Submit(report.name, std::move(decision.params), caller.user, decision.office,
                                std::move(labels));
  } catch (const std::exception& e) {
    return {503, std::string("não foi possível registrar a execução: ") + e.what(), nullptr};
  }
  return request;
}

}  // namespace reportserver
