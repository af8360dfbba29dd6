/*
 * Declares the administration subcommands on a CLI11 app and runs the one the parse chose.
 * AddAdminCommands binds every option directly into one AdminCommands. A final callback on each
 * leaf subcommand records which command ran as text such as "users add", and RunAdminCommand later
 * dispatches on that text. Backup and restore work on the data folder's files and return before
 * any store is opened. The other commands first start a stop-signal thread and a 60-second
 * watchdog, then open the portal store.
 */
#include "host/report-server/service/admin_cli.h"

#include <unistd.h>

#include <chrono>
#include <iostream>

#include "host/dataworks/credentials.h"
#include "host/hosting/stop_signals.h"
#include "host/hosting/watchdog.h"
#include "host/report-server/service/admin_commands.h"
#include "host/report-server/service/portal_archive.h"
#include "host/report-server/service/serve.h"
#include "host/report-server/service/setup_failure.h"

namespace reportserver {

void AddAdminCommands(CLI::App& app, AdminCommands& admin) {
  // Adds --store and --credentials to a leaf command and records its name when it runs. The name
  // gets the "users " prefix only when its parent is the users group, so "add" becomes "users add"
  // while "audit" stays as it is.
  auto store_options = [&admin](CLI::App* command) {
    command->add_option("--store", admin.store, "the portal's store (default: portal.fdb beside the demo database)")
        ->type_name("DSN");
    command->add_option("--credentials", admin.credentials, dataworks::kCredentialsHelp)->type_name("FILE");
    command->final_callback([&admin, command] {
      admin.chosen = true;
      admin.command = (command->get_parent()->get_name() == "users" ? "users " : "") + command->get_name();
    });
  };
  // A bare "users" is a usage error: exactly one of add, passwd, disable or list must follow.
  CLI::App* users = app.add_subcommand("users", "manage the portal's accounts")->require_subcommand(1);
  CLI::App* add = users->add_subcommand(
      "add", "add an account; the password (10 characters or more) is read from standard input");
  add->add_option("NAME", admin.name, "account name")->required();
  add->add_option("--role", admin.role, "administrador, gerente or atendente")->required()->type_name("ROLE");
  add->add_option("--offices", admin.offices, "office codes separated by ',', or * for all (default *)")
      ->type_name("LIST");
  store_options(add);
  CLI::App* passwd = users->add_subcommand("passwd", "set an account's password, read from standard input; ends its sessions and API keys");
  passwd->add_option("NAME", admin.name, "account name")->required();
  store_options(passwd);
  CLI::App* disable = users->add_subcommand("disable", "disable an account and end its sessions and API keys");
  disable->add_option("NAME", admin.name, "account name")->required();
  store_options(disable);
  CLI::App* list = users->add_subcommand("list", "list the accounts: name, role, offices, ativo|desativado");
  store_options(list);
  CLI::App* audit = app.add_subcommand("audit", "print the audit trail as CSV (';' between cells)");
  audit->add_option("--since", admin.since, "from the start of this day")->type_name("DD/MM/AAAA");
  store_options(audit);
  // Backup and restore take no --store or --credentials, so this callback only marks the command
  // chosen. They hang directly off the app, so their names need no prefix.
  auto chosen = [&admin](CLI::App* command) {
    command->final_callback([&admin, command] {
      admin.chosen = true;
      admin.command = command->get_name();
    });
  };
  CLI::App* backup = app.add_subcommand(
      "backup", "write one archive (tar.gz) of the portal's data while servers work: the store, "
                "through the engine's backup, and the kept documents of its runs");
  backup->add_option("--to", admin.archive, "the archive to write")->required()->type_name("FILE");
  chosen(backup);
  CLI::App* restore = app.add_subcommand(
      "restore", "rebuild a portal from an archive of backup in --data-dir (an empty folder): a "
                 "server started there has the same accounts, history and documents");
  restore->add_option("--from", admin.archive, "the archive to read")->required()->type_name("FILE");
  chosen(restore);
}

// Dispatches on the text the final callbacks stored. Any text other than the ones tested below
// falls through to PrintAudit.
int RunAdminCommand(const AdminCommands& admin, const DataFolder& folder,
                    const std::string& credentials) {
  if (admin.command == "backup") {
    // Backup reads the credentials file itself and goes straight to the archive code, without
    // OpenPortalStore or the watchdog below.
    WriteArchive(folder.store, dataworks::ReadCredentials(credentials), folder.documents,
                               admin.archive);
    return 0;
  }
  if (admin.command == "restore") {
    RestoreArchive(admin.archive, folder.dir);
    return 0;
  }
  // Stopped at once, waiting or not; a store page held by a process that no longer answers ends it too.
  hosting::StopSignalThread stop_on_signal([] { hosting::ForceExitAfter({}, "report-server: interrompido", 1); });
  hosting::Watchdog bound(std::chrono::seconds(60), "report-server: o armazenamento do portal não respondeu em 60 s "
                                                    "(outro programa pode estar com ele travado)", kExitSetUp);
  auto store = OpenPortalStore(folder, credentials);
  // This is passed as a callable rather than a string, so AddUser and ChangePassword prompt only
  // after their other checks pass. isatty decides between one piped line and two prompts without
  // echo.
  auto password = [&bound] {  // the time a person takes to type is not the store's
    return bound.PausedWhile([] { return ReadNewPassword(std::cin, isatty(STDIN_FILENO)); });
  };
  if (admin.command == "users add") {
    AddUser(*store, admin.name, admin.role, admin.offices, password);
  } else if (admin.command == "users passwd") {
    ChangePassword(*store, admin.name, password);
  } else if (admin.command == "users disable") {
    DisableUser(*store, admin.name);
  } else if (admin.command == "users list") {
    ListUsers(*store, std::cout);
  } else {
    // Reached by "audit", the only command left after the tests above.
    PrintAudit(*store, admin.since, std::cout);
  }
  return 0;
}

}  // namespace reportserver
