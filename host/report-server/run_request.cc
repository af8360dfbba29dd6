#include "host/report-server/run_request.h"

#include <algorithm>
#include <cctype>

#include "host/report-server/auth/free_sql.h"

namespace reportserver {

std::string OfficeOf(const std::vector<hosting::Edit>& params) {
  std::string office;
  for (const auto& [name, value] : params) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower == "pcodigoescrit") office = value;
  }
  return office;
}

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
  // The edits are checked on the form here; the run repeats them.
  try {
    catalogue.Form(report, params);
  } catch (const hosting::ClosedControl& e) {
    return {409, e.what(), nullptr};
  } catch (const std::exception& e) {
    return {400, e.what(), nullptr};
  }
  const std::string office = OfficeOf(params);
  try {
    request.run = runner.Submit(report.name, std::move(params), caller.user, office);
  } catch (const std::exception& e) {
    return {503, std::string("não foi possível registrar a execução: ") + e.what(), nullptr};
  }
  return request;
}

}  // namespace reportserver
