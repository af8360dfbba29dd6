// A request to run a report, as a person or a schedule makes it: the free
// SQL rule, the edits checked on the form with the caller's office rule
// (office_scope.h), then the run queued in the caller's name. The HTTP route and the scheduler both go through here, so
// that every rule on who may run what holds for scheduled runs too.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/hosting/form.h"
#include "host/report-server/auth/access.h"
#include "host/report-server/catalogue.h"
#include "host/report-server/lookups.h"
#include "host/report-server/runner.h"

namespace reportserver {

struct RunRequest {
  int status = 202;           // 202 queued; otherwise the HTTP status of the refusal
  std::string error;          // why it was refused (Portuguese)
  std::shared_ptr<Run> run;   // when queued
};

// Why the edits break the free SQL rule (400), or empty.
std::string FreeSqlRefusal(const ReportEntry& report, const std::vector<hosting::Edit>& edits);

// `names` (may be null) names the offices of a refusal and the run's
// parameters (run_labels.h).
RunRequest RequestRun(Catalogue& catalogue, Runner& runner, const ReportEntry& report,
                      std::vector<hosting::Edit> params, const auth::Caller& caller,
                      LookupSource* names = nullptr);

}  // namespace reportserver
