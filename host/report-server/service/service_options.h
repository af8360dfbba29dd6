// The options report-server takes as an installed service, on every
// command: --data-dir (see data_folder.h), --config (CLI11's own
// configuration file, TOML or INI, one key per long option; an option on the
// command line wins; an unknown key is an error naming it; the installed
// program reads /etc/agency-reports/report-server.conf when present) and
// --version.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "host/hosting/program_tree.h"

namespace reportserver {

// Adds the three options to `app`; returns --data-dir's, which tells
// whether a folder was named.
CLI::Option* AddServiceOptions(CLI::App& app, std::string& data_dir, const hosting::ProgramTree& tree);

// CLI11's message for an error in the configuration file, in Portuguese,
// naming the key that no option has.
std::string ConfigErrorText(const std::string& what);

}  // namespace reportserver
