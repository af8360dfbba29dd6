// The pages' fixed HTML, from the .html files beside this one, built into
// the program (the scripts and the style sheet are reached through the
// pages' own headers: PortalJs, PortalCss, SchedulesJs, HomeJs).
#pragma once

#include "host/report-server/http/pages/page_template.h"

namespace reportserver {

// report.html, a report's page: {{title}}, {{name}}, {{kinds}}.
const PageTemplate& ReportTemplate();
// schedules.html, the schedules page: {{kinds}}, {{reports}}, {{formats}},
// {{weekdays}}, {{days}}.
const PageTemplate& SchedulesTemplate();

}  // namespace reportserver
