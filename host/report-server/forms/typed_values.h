// What a person types into a form, turned into what the report takes before
// the form is checked: in a control offering one of the agency's lists, a
// name (or part of one) that matches exactly one record becomes that record's
// code; in a date control, "hoje", "ontem" and "dd/mm" become the date they
// name in the agency's time zone, as dd/mm/aaaa. Several records, or none,
// are a problem of that control. Codes, selections of codes and whole dates
// pass unchanged.
#pragma once

#include <string>
#include <vector>

#include "host/hosting/form.h"
#include "host/report-server/forms/catalogue.h"
#include "host/report-server/forms/checks.h"
#include "host/report-server/forms/lookups.h"
#include "host/report-server/scheduler/zone_time.h"

namespace reportserver {

struct ResolvedValue {
  std::string name;   // the control
  std::string value;  // what the report takes
  std::string text;   // what a person reads: the record's name, or the date
};

struct TypedValues {
  std::vector<hosting::Edit> params;   // the edits with every resolved value in place
  std::vector<ResolvedValue> resolved;
  std::vector<Problem> problems;       // at most one per control
};

// The date a date word or "dd/mm" names on the local day of `now` in
// `zone`, dd/mm/aaaa; empty for any other text.
std::string DateOfWord(const std::string& text, scheduler::Instant now, const std::string& zone);

// `params` of `report` with what was typed resolved as above, names looked
// up through `names` within `scope` (and the office the edits or `scope`
// give, for the lists per office). Raises what LookupSource::Search raises.
TypedValues ResolveTyped(const ReportEntry& report, std::vector<hosting::Edit> params,
                         LookupSource& names, const OfficeScope& scope, scheduler::Instant now,
                         const std::string& zone);

}  // namespace reportserver
