// Relative periods in a schedule's parameters: "@hoje", "@ontem",
// "@inicio_mes", "@fim_mes", "@inicio_mes_anterior", "@fim_mes_anterior",
// "@inicio_semana_anterior", "@fim_semana_anterior" (weeks run Monday to
// Sunday) and "@inicio_ano", each the date it names on the local day of an
// instant in a time zone, written dd/mm/aaaa as the reports read dates.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/report-server/scheduler/zone_time.h"

namespace scheduler {

using ParamList = std::vector<std::pair<std::string, std::string>>;  // name, text

// True for a value that names a relative period (starts with '@').
bool IsRelativeDate(const std::string& value);

// The date `token` names on the local day of `now` in `zone`, dd/mm/aaaa.
// Raises vcl::Exception (Portuguese, listing the known names) for an
// unknown one.
std::string ResolveRelativeDate(const std::string& token, Instant now, const std::string& zone);

// `params` with every relative period replaced by its date; other values
// pass unchanged. An unknown "@..." raises vcl::Exception naming the
// parameter.
ParamList ResolveRelativeDates(const ParamList& params, Instant now, const std::string& zone);

}  // namespace scheduler
