// The audit trail's actions as a person reads them on the audit page
// ("sign-in" is "Entrada"); the API and the CSV keep the codes.
#pragma once

#include <string>

namespace reportserver::auth {

// The action's Portuguese name, or the code itself for an action it does
// not know.
std::string ActionText(const std::string& action);

}  // namespace reportserver::auth
