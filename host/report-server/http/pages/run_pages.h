// The pages of runs as a person reads them: "Meus relatórios" (a row per
// run, a card per run on a narrow screen) and one run's page. A run is named
// by its report's title and its parameters by caption and value (the run's
// `shown`); times are dd/mm/aaaa hh:mm on the clocks of the agency's zone.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace reportserver {

// What "Meus relatórios" was asked for (as typed) and what it may offer.
struct RunsView {
  std::string report, user, from, until;  // the filters; empty: any
  int64_t page = 1;                       // from 1
  bool more = false;                      // there are older runs after this page
  bool person_filter = false;             // the caller sees other people's runs
  std::vector<std::pair<std::string, std::string>> reports;  // (name, title) to filter by
  std::string problem;                    // a filter not understood, else empty
};

// "Meus relatórios": its filters, then the runs given (state objects of the
// API, newest first, each with "sizes": {"EXT": bytes} of its kept
// documents): report, parameters, who, when, state, duration, documents.
std::string RunsPage(const nlohmann::json& runs, const std::string& zone, const RunsView& view = {});
// One run's page: its state, progress and documents.
std::string RunPage(const nlohmann::json& run, const std::string& zone);

// "14/12/2026 08:00": an ISO time of the API on the clocks of `zone`; empty
// for null or an unreadable time.
std::string LocalTimeText(const nlohmann::json& at, const std::string& zone);
// A document's size as a person reads it: "850 B", "12 KB", "1,4 MB".
std::string SizeText(uint64_t bytes);
// How long the run took, as a person says it ("0,4 s", "2 min 5 s",
// "1 h 3 min"); empty unless it started and ended.
std::string DurationText(const nlohmann::json& run);

}  // namespace reportserver
