// A request to run a report, as a person or a schedule makes it: the free
// SQL rule, the edits checked on the form with the caller's office rule
// (office_scope.h), the bounds on the queue, then the run queued in the
// caller's name. The HTTP route and the scheduler both go through here, so
// that every rule on who may run what holds for scheduled runs too.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/hosting/form.h"
#include "host/report-server/auth/access.h"
#include "host/report-server/forms/catalogue.h"
#include "host/report-server/forms/lookups.h"
#include "host/report-server/refusal.h"
#include "host/report-server/runs/runner.h"

namespace reportserver {

struct RunRequest {
  std::shared_ptr<Run> run;        // when queued
  std::optional<Refusal> refusal;  // otherwise why not
};

// Why the edits break the free SQL rule (refused as kInvalid), or empty.
std::string FreeSqlRefusal(const ReportEntry& report, const std::vector<hosting::Edit>& edits);

// Runs one person may have waiting, and all of them together; beyond
// either a request is refused (kTooMany) until some start or are cancelled.
constexpr int64_t kMostQueuedPerPerson = 20;
constexpr int64_t kMostQueuedInAll = 500;

// `record`, when given, is called with the new run's id once every rule is
// passed and before the run is queued (to write its audit row): when it
// raises, nothing is queued and the request is refused as kUnavailable.
// The edits go through the office rule (AllowedOffice), whose refusals are
// the request's. `names` (may be null) names the offices of a refusal and
// the run's parameters (run_labels.h).
RunRequest RequestRun(Catalogue& catalogue, Runner& runner, const ReportEntry& report,
                      std::vector<hosting::Edit> params, const auth::Caller& caller,
                      const std::function<void(const std::string& id)>& record = nullptr,
                      LookupSource* names = nullptr);

}  // namespace reportserver
