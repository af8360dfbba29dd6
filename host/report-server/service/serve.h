// The server itself: opens the store and the agency's database, loads the
// reports, starts the runner, the deliveries and the schedules, and answers
// HTTP until SIGTERM or SIGINT (then within kStopGrace). Raises SetUpError
// for what stops it from starting.
#pragma once

#include <memory>
#include <string>

#include "host/hosting/program_tree.h"
#include "host/report-server/service/data_folder.h"
#include "host/report-server/service/server_flags.h"
#include "host/report-server/store/store.h"

namespace reportserver {

// Serves until stopped; the exit status.
int Serve(const ServerFlags& options, const DataFolder& folder, const hosting::ProgramTree& tree);

// The data folder made when missing, and its store opened (or made).
std::unique_ptr<store::Store> OpenPortalStore(const DataFolder& folder, const std::string& credentials);

}  // namespace reportserver
