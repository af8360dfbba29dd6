// The schedules' routes: /api/schedules (create, list, read, change,
// delete, run now), POST /api/runs/ID/deliver (send a run's documents
// again) and the schedules page. A gerente or administrador schedules for
// their offices (an atendente may not: 403); each sees the schedules of
// their offices (an administrador all), others answer 404. Every creation,
// change and deletion is in the audit trail as `schedule`.
#pragma once

#include "host/report-server/http/http_gate.h"
#include "host/report-server/forms/catalogue.h"
#include "host/report-server/runs/deliverer.h"
#include "host/report-server/runs/runner.h"
#include "host/report-server/scheduler/schedule_clock.h"

namespace httplib {
class Server;
}

namespace reportserver {

// `zone` is the agency's time zone, in which "at" and "next" are read.
void InstallScheduleRoutes(httplib::Server& http, Catalogue& catalogue, Runner& runner,
                           auth::HttpGate& gate, store::Store& store, ScheduleClock& clock,
                           Deliverer& deliverer, const std::string& zone);

}  // namespace reportserver
