// report-server: the agency's reports in a browser. Serves the report list,
// a page per report with its live parameter form, runs with progress, the
// printed documents to view and download, each person's history and
// favourites, schedules that mail reports, and the audit trail.
//
//   report-server [--database DSN] [--store DSN] [--listen ADDR:PORT]
//                 [--public-name NAME] [--plugin-dir DIR] [--jobs N]
//                 [--time-limit SECONDS] [--allow-free-sql] [--keep-days N]
//                 [--keep-size SIZE] [--time-zone ZONE] [--smtp URL]
//                 [--smtp-credentials FILE] [--mail-from ADDR] [--public-url URL]
//                 [--attach-limit MIB] [--retry-delays LIST] [--catch-up-hours N]
//                 [--trusted-proxy CIDR] [--tls-cert FILE --tls-key FILE]
//                 [--log-format json|text]
//                 [--data-dir DIR] [--config FILE] [--version] [--help]
//   report-server users add NAME --role ROLE [--offices LIST] [--store DSN]
//   report-server users passwd NAME | disable NAME | list    [--store DSN]
//   report-server audit [--since DD/MM/AAAA] [--store DSN]
//   report-server backup --to FILE
//   report-server restore --from FILE --data-dir DIR
// Every command also takes --data-dir and --config.
//
// Exit status 2 with a one-line message for a usage or set-up error.
#include <signal.h>
#include <sys/stat.h>

#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "host/dataworks/connection.h"
#include "host/hosting/program_tree.h"
#include "host/hosting/setup_error.h"
#include "host/hosting/stop_signals.h"
#include "host/report-server/http/tls_server.h"
#include "host/report-server/service/admin_cli.h"
#include "host/report-server/service/admin_commands.h"
#include "host/report-server/service/data_folder.h"
#include "host/report-server/service/operation_flags.h"
#include "host/report-server/service/serve.h"
#include "host/report-server/service/server_flags.h"
#include "host/report-server/service/service_options.h"
#include "host/report-server/service/setup_failure.h"

namespace {

// Says why the program cannot go on; at once if an attach given up on waits.
int SetUpFailure(const std::string& message) {
  std::cerr << "report-server: " << hosting::OneLine(message) << std::endl;
  dataworks::ExitNowIfAttachPending(reportserver::kExitSetUp);
  return reportserver::kExitSetUp;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  hosting::BlockStopSignals();
  reportserver::BlockHangUp();
  // Under a file-size limit a write past it fails (and the run with it)
  // instead of ending the server.
  signal(SIGXFSZ, SIG_IGN);
  // What the portal makes (the store, documents, work files) is its
  // account's alone, whoever started it.
  umask(027);
  const hosting::ProgramTree tree = hosting::ThisProgramTree();
  reportserver::ServerFlags options;
  CLI::App app{"Serves the agency's reports to a browser: the report list, each report's live "
               "parameter form, runs with progress, and the printed documents.",
               "report-server"};
  reportserver::AddServerFlags(app, options);
  reportserver::AddOperationFlags(app, options.operation);
  CLI::Option* data_dir = reportserver::AddServiceOptions(app, options.data_dir, tree);
  // --data-dir and --config also come after a command's name.
  app.fallthrough();
  reportserver::AdminCommands admin;
  reportserver::AddAdminCommands(app, admin);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << std::endl;
    return 0;
  } catch (const CLI::ConfigError& e) {
    std::cerr << "report-server: " << reportserver::ConfigErrorText(e.what()) << std::endl;
    return reportserver::kExitSetUp;
  } catch (const CLI::ParseError& e) {
    std::cerr << "report-server: " << hosting::OneLine(e.what()) << std::endl;
    return reportserver::kExitSetUp;
  }
  try {
    if (admin.command == "restore" && data_dir->count() == 0) {
      throw reportserver::SetUpError{"restore: indique com --data-dir a pasta onde restaurar"};
    }
    const reportserver::DataFolder folder = reportserver::DataFolderOf(
        options.data_dir, admin.store.empty() ? options.store : admin.store, tree.data);
    reportserver::BecomeOwnerOf(folder.dir);
    if (admin.chosen) {
      return reportserver::RunAdminCommand(admin, folder, admin.credentials.empty() ? options.credentials : admin.credentials);
    }
    return reportserver::Serve(options, folder, tree);
  } catch (const reportserver::CommandError& e) {
    return SetUpFailure(e.message);
  } catch (const reportserver::SetUpError& e) {
    return SetUpFailure(e.message);
  } catch (const std::exception& e) {
    return SetUpFailure(e.what());
  }
}
