// The portal's pages: plain HTML with one style sheet and one script, all
// built into the program. Every value written into a page is escaped; the
// script builds the form from the API's JSON with text nodes only.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "host/report-server/forms/catalogue.h"

namespace reportserver {

std::string EscapeHtml(const std::string& text);

// The list of reports, after the caller's favourites (as GET /api/favourites
// answers them), each a link that opens its report and runs it.
// `top` (already escaped HTML) goes above the favourites.
std::string ListPage(const Catalogue& catalogue, const nlohmann::json& favourites = nlohmann::json::array(),
                     const std::string& top = "");
std::string ReportPage(const ReportEntry& report);
// The sign-in page; `error` shown (and announced) above the fields, `user`
// kept in its field.
std::string LoginPage(const std::string& error = "", const std::string& user = "");
// Any page of the portal: its bar, `title` and `body` (already escaped HTML).
std::string PageFrame(const std::string& title, const std::string& body);
// An HTML page saying that `what` does not exist (answered with 404).
std::string NotFoundPage(const std::string& what);
const std::string& PortalCss();
const std::string& PortalJs();

}  // namespace reportserver
