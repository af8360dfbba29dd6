// The names of the agency's records by their codes, as a person reads them
// in a refusal, a run's labels or a mail. A look-up that fails (the agency
// database out of reach) leaves the code standing for the name, and is told
// in the log.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/report-server/forms/lookups.h"

namespace reportserver {

// The name of the record of `list` with exactly that code, within `office`
// when the list is per office; empty when there is none or the look-up
// fails.
std::string RecordName(LookupSource& names, const LookupList& list, const std::string& code,
                       const std::string& office);

// The names of the offices in `codes` by code, those the look-up knows.
std::map<std::string, std::string> OfficeNamesOf(LookupSource& names,
                                                 const std::vector<std::string>& codes);

}  // namespace reportserver
