// What the list page adds for the person signed in: who they are, their
// latest runs (by title, at local times), a search box over the reports'
// titles, families and the words the layouts give (accents and letter case
// aside; "/" goes to it), and the script that makes the box work
// (/static/home.js: no script inside the page).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace reportserver {

// The section above the list: `user` and `role` (may be empty), the runs
// given (state objects of the API, newest first) and the search box.
std::string HomeTop(const std::string& user, const std::string& role, const nlohmann::json& recent,
                    const std::string& zone);

const std::string& HomeJs();

}  // namespace reportserver
