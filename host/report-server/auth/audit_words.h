// The audit trail's actions and outcomes as a person reads them on the
// audit page ("sign-in" is "Entrada", a run that ended "done" is
// "concluída"); the API and the CSV keep the codes.
#pragma once

#include <string>

namespace reportserver::auth {

// The action's Portuguese name, or the code itself for an action it does
// not know.
std::string ActionText(const std::string& action);

// The outcome's Portuguese words: a run's end is recorded with its state
// ("done", "failed: its reason", ...), every other outcome already in
// Portuguese and returned as it is.
std::string OutcomeText(const std::string& outcome);

}  // namespace reportserver::auth
