// The schedules page (/schedules): the list with each schedule's next run,
// whether it is paused, and in red when its last delivery failed; a form to
// create and edit one; pause, delete and "Enviar agora". Its script also
// gives a run's page its "Reenviar". Built into the program, as the other
// pages.
#pragma once

#include <string>

#include "host/report-server/forms/catalogue.h"

namespace reportserver {

std::string SchedulesPage(const Catalogue& catalogue);
const std::string& SchedulesJs();

}  // namespace reportserver
