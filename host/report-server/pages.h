// The portal's pages: plain HTML with one style sheet and one script, all
// built into the program. Every value written into a page is escaped; the
// script builds the form from the API's JSON with text nodes only.
#pragma once

#include <string>

#include "host/report-server/catalogue.h"

namespace reportserver {

std::string EscapeHtml(const std::string& text);

std::string ListPage(const Catalogue& catalogue);
std::string ReportPage(const ReportEntry& report);
std::string LoginPage(bool refused);
// An HTML page saying that `what` does not exist (answered with 404).
std::string NotFoundPage(const std::string& what);
const std::string& PortalCss();
const std::string& PortalJs();

}  // namespace reportserver
