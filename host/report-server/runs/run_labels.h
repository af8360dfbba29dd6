// What a person reads of a run, worked out once when it is queued: the
// report's title, and each parameter the run was given, once, by its
// caption, with the value the form ended on as a person reads it: a choice
// by its text, a record's code by the record's name (several codes by their
// names, a range as "de X a Y"), a lone 0 where one record is asked for as
// "Todos". Names come from the agency database's look-ups; a record the
// look-up cannot name (gone, or the database out of reach) keeps its code.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/hosting/form.h"
#include "host/report-server/forms/catalogue.h"
#include "host/report-server/forms/lookups.h"
#include "host/report-server/forms/record_names.h"
#include "host/report-server/runs/runner.h"

namespace reportserver {

// `form` is the API's {"controls": [...]} after `params`; `names` may be null
// (codes then stay codes).
RunLabels LabelRun(const ReportEntry& report, const nlohmann::json& form,
                   const std::vector<hosting::Edit>& params, LookupSource* names);

}  // namespace reportserver
