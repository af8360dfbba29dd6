// report-server: the agency's reports in a browser. Serves the report list,
// a page per report with its live parameter form, runs with progress, and
// the printed documents to view and download.
//
//   report-server [--database DSN] [--store DSN] [--listen ADDR:PORT]
//                 [--public-name NAME] [--plugin-dir DIR] [--jobs N]
//                 [--time-limit SECONDS] [--keep-days N] [--keep-size SIZE]
//                 [--allow-free-sql] [--help]
//   report-server users add NAME --role ROLE [--offices LIST] [--store DSN]
//   report-server users passwd NAME | disable NAME | list    [--store DSN]
//   report-server audit [--since DD/MM/AAAA] [--store DSN]
//
// Exit status 2 with a one-line message for a usage or set-up error.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/dataworks/connection.h"
#include "host/dataworks/credentials.h"
#include "host/hosting/setup_error.h"
#include "host/report-server/admin_commands.h"
#include "host/report-server/auth/access.h"
#include "host/report-server/auth/host_check.h"
#include "host/report-server/auth/http_gate.h"
#include "host/report-server/catalogue.h"
#include "host/report-server/keep_limits.h"
#include "host/report-server/runner.h"
#include "host/report-server/server.h"
#include "host/report-server/store/accounts.h"
#include "host/report-server/store/store.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitSetUp = 2;

struct SetUpError {
  std::string message;
};

fs::path ExeDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

// "ADDR:PORT" (ADDR may be "[v6]").
std::pair<std::string, int> ParseListen(const std::string& listen) {
  const size_t colon = listen.rfind(':');
  if (colon == std::string::npos) throw SetUpError{"--listen: use ENDEREÇO:PORTA"};
  std::string host = listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  int port = -1;
  try {
    size_t used = 0;
    port = std::stoi(listen.substr(colon + 1), &used);
    if (used != listen.size() - colon - 1) port = -1;
  } catch (const std::exception&) {
  }
  if (host.empty() || port < 0 || port > 65535) throw SetUpError{"--listen: use ENDEREÇO:PORTA"};
  return {host, port};
}

// SIGINT and SIGTERM are blocked in every thread (from the start of main)
// and taken by one thread of their own, which stops the server once it is
// listening: a signal that comes early is not lost, and no handler runs
// inside the library.
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

class StopOnSignal {
 public:
  explicit StopOnSignal(httplib::Server& http)
      : thread_([this, &http] {
          const sigset_t signals = StopSignals();
          int taken = 0;
          sigwait(&signals, &taken);
          while (!http.is_running() && !ended_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          http.stop();
        }) {}
  ~StopOnSignal() {
    ended_ = true;
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
  }

 private:
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

struct Options {
  std::string database;
  std::string credentials;
  std::string listen = "127.0.0.1:8080";
  std::string plugin_dir;
  int jobs = 2;
  int time_limit = 600;
  int keep_days = 30;
  std::string keep_size = "2G";
  std::string store;
  std::vector<std::string> public_names;
  bool secure_cookie = false;
  bool allow_free_sql = false;
};

// The store named, or portal.fdb beside the demo database.
std::string StoreDsn(const std::string& named) {
  return named.empty() ? (ExeDir() / ".." / "demo" / "portal.fdb").lexically_normal().string() : named;
}

std::unique_ptr<reportserver::store::Store> OpenStore(const std::string& named,
                                                      const std::string& credentials) {
  try {
    return reportserver::store::Store::Open(StoreDsn(named), dataworks::ReadCredentials(credentials));
  } catch (const std::exception& e) {
    throw SetUpError{e.what()};
  }
}

int Serve(const Options& options) {
  const auto [host, port] = ParseListen(options.listen);
  const bool loopback = reportserver::auth::IsLoopbackHost(host);
  auto store = OpenStore(options.store, options.credentials);
  // Open mode (no account yet) is for this machine alone.
  if (!loopback && !reportserver::store::Accounts(*store).AnyActive()) {
    throw SetUpError{"sem nenhuma conta ativa o portal só atende no endereço local (127.0.0.1 ou ::1), "
                     "não em " + host + ": crie uma com report-server users add"};
  }
  const fs::path exe_dir = ExeDir();
  const fs::path plugin_dir = options.plugin_dir.empty() ? (exe_dir / ".." / "plugins").lexically_normal()
                                                         : fs::absolute(options.plugin_dir);
  const std::string database =
      options.database.empty() ? (exe_dir / ".." / "demo" / "agency.fdb").lexically_normal().string()
                               : options.database;
  // The database must open now, not at the first run.
  try {
    dataworks::TnConnection::Open(database, dataworks::ReadCredentials(options.credentials));
  } catch (const std::exception& e) {
    throw SetUpError{e.what()};
  }
  std::unique_ptr<reportserver::Catalogue> catalogue;
  try {
    catalogue = std::make_unique<reportserver::Catalogue>(
        plugin_dir, (exe_dir / ".." / "layouts").lexically_normal(), options.allow_free_sql);
  } catch (const std::exception& e) {
    throw SetUpError{e.what()};
  }

  reportserver::RunnerOptions runner_options;
  runner_options.host_program = exe_dir / "report-host";
  runner_options.plugin_dir = plugin_dir;
  runner_options.database = database;
  runner_options.credentials_file =
      options.credentials.empty() ? "" : fs::absolute(options.credentials).string();
  runner_options.jobs = options.jobs;
  runner_options.time_limit_seconds = options.time_limit;
  runner_options.documents_dir = (exe_dir / ".." / "demo" / "portal-files").lexically_normal();
  runner_options.keep.days = options.keep_days;
  runner_options.keep.bytes = *reportserver::ParseSize(options.keep_size);
  runner_options.store = store.get();
  std::unique_ptr<reportserver::Runner> runner;
  try {
    runner = std::make_unique<reportserver::Runner>(runner_options);
  } catch (const std::runtime_error& e) {
    throw SetUpError{e.what()};
  }

  httplib::Server http;
  // Progress streams hold a thread each while their run lasts.
  http.new_task_queue = [] { return new httplib::ThreadPool(64); };
  // Not the library's default SO_REUSEPORT: a port another program listens
  // on must be refused, not shared. The last socket given here is the one
  // the server binds.
  socket_t listening = INVALID_SOCKET;
  http.set_socket_options([&listening](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = sock;
  });
  int bound = port;
  if (port == 0) {
    bound = http.bind_to_any_port(host);
  } else if (!http.bind_to_port(host, port)) {
    bound = -1;
  }
  if (bound <= 0) throw SetUpError{"não foi possível atender em " + options.listen + " (porta em uso?)"};
  // The library listens with room for 5 connections not yet accepted: when
  // many people connect at once while the processors are busy (sign-ins
  // hashing passwords, reports running), the system resets the ones beyond.
  // Listening again on the bound socket gives it the system's own bound.
  ::listen(listening, SOMAXCONN);
  reportserver::auth::AccessOptions access_options;
  access_options.open_mode_allowed = loopback;
  reportserver::auth::Access access(*store, access_options);
  reportserver::auth::HttpGate gate(access, reportserver::auth::HostCheck(host, bound, options.public_names),
                                    options.secure_cookie);
  reportserver::InstallRoutes(http, *catalogue, *runner, gate, *store,
                              {options.allow_free_sql, database,
                               dataworks::ReadCredentials(options.credentials)});
  const bool v6 = host.find(':') != std::string::npos;
  std::cout << "listening on http://" << (v6 ? "[" + host + "]" : host) << ":" << bound << "/"
            << std::endl;
  StopOnSignal stop_on_signal(http);
  http.listen_after_bind();
  return 0;
}

// The users and audit commands, and what they were given.
struct AdminCommands {
  bool chosen = false;
  std::string command;  // "users add", "users passwd", "users disable", "users list", "audit"
  std::string name;
  std::string role;
  std::string offices = "*";
  std::string since;
  std::string store;
  std::string credentials;
};

void AddAdminCommands(CLI::App& app, AdminCommands& admin) {
  auto store_options = [&admin](CLI::App* command) {
    command->add_option("--store", admin.store, "the portal's store (default: portal.fdb beside the demo database)")
        ->type_name("DSN");
    command->add_option("--credentials", admin.credentials, dataworks::kCredentialsHelp)->type_name("FILE");
    command->final_callback([&admin, command] {
      admin.chosen = true;
      admin.command = (command->get_parent()->get_name() == "users" ? "users " : "") + command->get_name();
    });
  };
  CLI::App* users = app.add_subcommand("users", "manage the portal's accounts")->require_subcommand(1);
  CLI::App* add = users->add_subcommand(
      "add", "add an account; the password (10 characters or more) is read from standard input");
  add->add_option("NAME", admin.name, "account name")->required();
  add->add_option("--role", admin.role, "administrador, gerente or atendente")->required()->type_name("ROLE");
  add->add_option("--offices", admin.offices, "office codes separated by ',', or * for all (default *)")
      ->type_name("LIST");
  store_options(add);
  CLI::App* passwd = users->add_subcommand("passwd", "set an account's password, read from standard input");
  passwd->add_option("NAME", admin.name, "account name")->required();
  store_options(passwd);
  CLI::App* disable = users->add_subcommand("disable", "disable an account and end its sessions");
  disable->add_option("NAME", admin.name, "account name")->required();
  store_options(disable);
  CLI::App* list = users->add_subcommand("list", "list the accounts: name, role, offices, ativo|desativado");
  store_options(list);
  CLI::App* audit = app.add_subcommand("audit", "print the audit trail as CSV (';' between cells)");
  audit->add_option("--since", admin.since, "from the start of this day")->type_name("DD/MM/AAAA");
  store_options(audit);
}

int RunAdminCommand(const AdminCommands& admin) {
  auto store = OpenStore(admin.store, admin.credentials);
  auto password = [] { return reportserver::ReadNewPassword(std::cin, isatty(STDIN_FILENO)); };
  if (admin.command == "users add") {
    reportserver::AddUser(*store, admin.name, admin.role, admin.offices, password);
  } else if (admin.command == "users passwd") {
    reportserver::ChangePassword(*store, admin.name, password);
  } else if (admin.command == "users disable") {
    reportserver::DisableUser(*store, admin.name);
  } else if (admin.command == "users list") {
    reportserver::ListUsers(*store, std::cout);
  } else {
    reportserver::PrintAudit(*store, admin.since, std::cout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const sigset_t stop_signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Under a file-size limit a write past it fails (and the run with it)
  // instead of ending the server.
  signal(SIGXFSZ, SIG_IGN);
  Options options;
  CLI::App app{"Serves the agency's reports to a browser: the report list, each report's live "
               "parameter form, runs with progress, and the printed documents.",
               "report-server"};
  app.add_option("--database", options.database,
                 "Firebird database: a file path or host[/port]:path (default: the demo database)")
      ->type_name("DSN");
  app.add_option("--credentials", options.credentials, dataworks::kCredentialsHelp)
      ->type_name("FILE");
  app.add_option("--listen", options.listen, "address and port (default 127.0.0.1:8080; port 0: any free)")
      ->type_name("ADDR:PORT");
  app.add_option("--plugin-dir", options.plugin_dir, "where the report plug-ins are")
      ->type_name("DIR");
  app.add_option("--jobs", options.jobs,
                 "reports, and renderings of their documents, run at the same time (default 2); "
                 "more wait")
      ->check(CLI::Range(1, 64))
      ->type_name("N");
  app.add_option("--time-limit", options.time_limit,
                 "seconds a run may take before it is ended (default 600)")
      ->check(CLI::Range(1, 86400))
      ->type_name("SECONDS");
  app.add_option("--keep-days", options.keep_days,
                 "days a run's documents are kept (default 30); older ones are removed")
      ->check(CLI::Range(1, 36500))
      ->type_name("N");
  app.add_option("--keep-size", options.keep_size,
                 "disk space the runs' documents may take, e.g. 500M or 2G (default 2G); the "
                 "oldest go first, and a document larger than this fails its run")
      ->check([](const std::string& text) {
        return reportserver::ParseSize(text) ? std::string() : "use um tamanho como 500M ou 2G";
      })
      ->type_name("SIZE");
  app.add_option("--store", options.store,
                 "the portal's own database (accounts, sessions, runs, audit): a file or "
                 "host[/port]:path, created when missing (default: portal.fdb beside the demo database)")
      ->type_name("DSN");
  app.add_option("--public-name", options.public_names,
                 "a host name (or name:port) the portal answers for besides its listen address; "
                 "may be repeated. Requests naming any other Host are refused (421)")
      ->type_name("NAME");
  app.add_flag("--secure-cookie", options.secure_cookie,
               "mark the session cookie Secure (the portal is reached over HTTPS through a proxy)");
  app.add_flag("--allow-free-sql", options.allow_free_sql,
               "show and accept parameters whose layout marks them as a free SQL condition (the key receipt's pFiltro)");
  app.footer(
      "A Firebird server: --database host[/port]:/path/agency.fdb, logging in as ISC_USER with\n"
      "ISC_PASSWORD (export them, or name a file with --credentials, readable by its owner only);\n"
      "never put the password among the arguments. Each run is a report-host process of its own;\n"
      "runs are kept in the store and their documents under portal-files/runs/ beside the demo\n"
      "database, shared by every server on the same store; runs left queued or running by a\n"
      "server that is gone end failed when a server starts.\n"
      "Without an active account (report-server users add) every request acts as a local\n"
      "administrator and the portal listens on loopback only.");
  AdminCommands admin;
  AddAdminCommands(app, admin);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "report-server: " << hosting::OneLine(e.what()) << std::endl;
    return kExitSetUp;
  }
  try {
    if (admin.chosen) return RunAdminCommand(admin);
    return Serve(options);
  } catch (const reportserver::CommandError& e) {
    std::cerr << "report-server: " << hosting::OneLine(e.message) << std::endl;
    return kExitSetUp;
  } catch (const SetUpError& e) {
    std::cerr << "report-server: " << hosting::OneLine(e.message) << std::endl;
    return kExitSetUp;
  } catch (const std::exception& e) {
    std::cerr << "report-server: " << hosting::OneLine(e.what()) << std::endl;
    return kExitSetUp;
  }
}
