// The commands of `report-server` besides serving: users (add, passwd,
// disable, list), audit, backup and restore, as CLI11 subcommands, and
// running the one chosen.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "host/report-server/service/data_folder.h"

namespace reportserver {

// The users and audit commands, and what they were given.
struct AdminCommands {
  bool chosen = false;
  // "users add", "users passwd", "users disable", "users list", "audit", "backup", "restore"
  std::string command;
  std::string name;
  std::string role;
  std::string offices = "*";
  std::string since;
  std::string store;
  std::string credentials;
  std::string archive;  // backup --to, restore --from
};

// Declares the commands on `app`, each filling `admin`.
void AddAdminCommands(CLI::App& app, AdminCommands& admin);

// Runs the command chosen; its exit status. Raises CommandError or
// SetUpError for what stops it.
int RunAdminCommand(const AdminCommands& admin, const DataFolder& folder, const std::string& credentials);

}  // namespace reportserver
