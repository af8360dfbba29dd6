// The pages of runs as a person reads them: "Meus relatórios" (a row per
// run, a card per run on a narrow screen) and one run's page. A run is named
// by its report's title and its parameters by caption and value (the run's
// `shown`); times are dd/mm/aaaa hh:mm on the clocks of the agency's zone.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace reportserver {

// "Meus relatórios": the runs given (state objects of the API, newest first):
// report, parameters, who, when, state, duration, documents.
std::string RunsPage(const nlohmann::json& runs, const std::string& zone);
// One run's page: its state, progress and documents.
std::string RunPage(const nlohmann::json& run, const std::string& zone);

// "14/12/2026 08:00": an ISO time of the API on the clocks of `zone`; empty
// for null or an unreadable time.
std::string LocalTimeText(const nlohmann::json& at, const std::string& zone);
// How long the run took, as a person says it ("0,4 s", "2 min 5 s",
// "1 h 3 min"); empty unless it started and ended.
std::string DurationText(const nlohmann::json& run);

}  // namespace reportserver
