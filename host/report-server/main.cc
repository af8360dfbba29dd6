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
#include <sys/resource.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/dataworks/connection.h"
#include "host/dataworks/credentials.h"
#include "host/hosting/program_tree.h"
#include "host/hosting/setup_error.h"
#include "host/hosting/stop_signals.h"
#include "host/hosting/watchdog.h"
#include "host/report-server/service/admin_commands.h"
#include "host/report-server/auth/access.h"
#include "host/report-server/auth/host_check.h"
#include "host/report-server/http/gated_server.h"
#include "host/report-server/http/http_gate.h"
#include "host/report-server/http/proxy_trust.h"
#include "host/report-server/forms/catalogue.h"
#include "host/report-server/service/data_folder.h"
#include "host/report-server/runs/deliverer.h"
#include "host/report-server/runs/keep_limits.h"
#include "host/report-server/service/operation_flags.h"
#include "host/report-server/service/portal_archive.h"
#include "host/report-server/runs/runner.h"
#include "host/report-server/scheduler/schedule_clock.h"
#include "host/report-server/http/schedule_routes.h"
#include "host/report-server/scheduler/zone_time.h"
#include "host/report-server/http/server.h"
#include "host/report-server/service/service_options.h"
#include "host/report-server/store/accounts.h"
#include "host/report-server/store/store.h"
#include "host/report-server/http/worker_pool.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitSetUp = 2;
constexpr std::chrono::seconds kStopGrace{8};  // SIGTERM ends the server within it, whatever it waits for

struct SetUpError {
  std::string message;
};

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

// The connections' workers. A connection holds one while a request of its
// is answered (a progress stream for as long as its run lasts), never while
// its header comes or while it idles between requests (the gate holds it
// then): enough for the capped streams (kStreamsInAll) and a few hundred
// answers at once, with more waiting in a short line.
constexpr size_t kWorkers = 512;
constexpr size_t kWaitingConnections = 128;
// The workers run the pages, the forms and the store's queries; the
// reports themselves run in processes of their own.
constexpr size_t kWorkerStack = 1 << 20;

// How the connections are held (http/connection_gate.h): a client has 5 s
// to send a request's whole header, one address (an IPv6 client: its /64)
// holds at most 64 connections, and at most 4096 wait for their header at
// once; each read may wait 3 s, each write 5 s.
reportserver::GatedServer::Options ConnectionLimits(::ssl_ctx_st* tls) {
  reportserver::GatedServer::Options options;
  options.limits.header_wait = std::chrono::seconds(5);
  options.limits.per_address = 64;
  options.limits.waiting_in_all = 4096;
  options.limits.timeouts.read = std::chrono::seconds(3);
  options.limits.timeouts.write = std::chrono::seconds(5);
  options.tls = tls;
  options.most_requests = 100;
  return options;
}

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
  std::string time_zone = scheduler::kDefaultZone;
  std::string smtp;
  std::string smtp_credentials;
  std::string mail_from;
  std::string public_url;
  double attach_limit_mib = 10;
  std::string retry_delays = "60,300";
  double catch_up_hours = 6;
  std::string data_dir;
  reportserver::OperationFlags operation;
};

// The mail and schedule options, checked as a whole: exit 2 with one line
// for any that is wrong, before the server starts.
reportserver::DeliveryOptions DeliveryOptionsOf(const Options& options) {
  reportserver::DeliveryOptions delivery;
  try {
    scheduler::CheckZone(options.time_zone);
  } catch (const std::exception& e) {
    throw SetUpError{std::string("--time-zone: ") + e.what()};
  }
  delivery.zone = options.time_zone;
  if (options.smtp.empty() && (!options.smtp_credentials.empty() || !options.mail_from.empty())) {
    throw SetUpError{"--smtp-credentials e --mail-from só valem com --smtp"};
  }
  if (!options.smtp.empty() && options.mail_from.empty()) {
    throw SetUpError{"--smtp pede --mail-from (o endereço de quem envia)"};
  }
  delivery.smtp.url = options.smtp;
  delivery.smtp.credentials_file =
      options.smtp_credentials.empty() ? "" : fs::absolute(options.smtp_credentials).string();
  delivery.smtp.from = options.mail_from;
  if (!options.smtp.empty()) {
    try {
      mailer::SmtpSender check(delivery.smtp);  // the URL, the sender and the credentials file
    } catch (const std::exception& e) {
      throw SetUpError{std::string("--smtp: ") + e.what()};
    }
  }
  std::string url = options.public_url;
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (!url.empty() && url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    throw SetUpError{"--public-url: use o endereço do portal, http://... ou https://..."};
  }
  delivery.public_url = url;
  delivery.attach_limit = static_cast<std::size_t>(options.attach_limit_mib * 1024 * 1024);
  try {
    delivery.retry = mailer::RetryPolicy::Parse(options.retry_delays);
  } catch (const std::exception& e) {
    throw SetUpError{std::string("--retry-delays: ") + e.what()};
  }
  return delivery;
}

std::unique_ptr<reportserver::TlsCertificate> SetUpOperationOrExit(const reportserver::OperationFlags& flags) {
  try {
    return reportserver::SetUpOperation(flags);
  } catch (const std::runtime_error& e) {
    throw SetUpError{e.what()};
  }
}

std::unique_ptr<reportserver::store::Store> OpenStore(const reportserver::DataFolder& folder,
                                                      const std::string& credentials) {
  try {
    reportserver::MakeDataFolder(folder);
    auto store = reportserver::store::Store::Open(folder.store, dataworks::ReadCredentials(credentials));
    reportserver::KeepToOwner(folder.store);  // a file of the data folder, when it is one
    return store;
  } catch (const std::exception& e) {
    throw SetUpError{e.what()};
  }
}

// Every connection held takes a descriptor: the soft bound (often 1,024)
// goes up to the hard one, which the service's unit sets.
void AllowManyConnections() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
}

int Serve(const Options& options, const reportserver::DataFolder& folder, const hosting::ProgramTree& tree) {
  AllowManyConnections();
  const auto [host, port] = ParseListen(options.listen);
  reportserver::DeliveryOptions delivery_options = DeliveryOptionsOf(options);
  const bool loopback = reportserver::auth::IsLoopbackHost(host);
  const auto tls = SetUpOperationOrExit(options.operation);
  auto store = OpenStore(folder, options.credentials);
  // Open mode (no account yet) is for this machine alone.
  if (!loopback && !reportserver::store::Accounts(*store).AnyActive()) {
    throw SetUpError{"sem nenhuma conta ativa o portal só atende no endereço local (127.0.0.1 ou ::1), "
                     "não em " + host + ": crie uma com report-server users add"};
  }
  const fs::path plugin_dir = options.plugin_dir.empty() ? tree.plugins : fs::absolute(options.plugin_dir);
  const std::string database = options.database.empty() ? tree.demo_database.string() : options.database;
  if (database.empty()) {
    throw SetUpError{"falta o banco de dados da imobiliária: indique-o em database (arquivo de "
                     "configuração) ou com --database"};
  }
  // The database must open now, not at the first run.
  try {
    dataworks::TnConnection::Open(database, dataworks::ReadCredentials(options.credentials));
  } catch (const std::exception& e) {
    throw SetUpError{e.what()};
  }
  std::unique_ptr<reportserver::Catalogue> catalogue;
  try {
    catalogue = std::make_unique<reportserver::Catalogue>(
        plugin_dir, tree.layouts, options.allow_free_sql);
  } catch (const std::exception& e) {
    throw SetUpError{e.what()};
  }

  reportserver::RunnerOptions runner_options;
  runner_options.host_program = tree.programs / "report-host";
  runner_options.plugin_dir = plugin_dir;
  runner_options.database = database;
  runner_options.credentials_file =
      options.credentials.empty() ? "" : fs::absolute(options.credentials).string();
  runner_options.jobs = options.jobs;
  runner_options.time_limit_seconds = options.time_limit;
  runner_options.documents_dir = folder.documents;
  runner_options.keep.days = options.keep_days;
  runner_options.keep.bytes = *reportserver::ParseSize(options.keep_size);
  runner_options.store = store.get();
  runner_options.time_zone = options.time_zone;
  std::unique_ptr<reportserver::Runner> runner;
  try {
    runner = std::make_unique<reportserver::Runner>(runner_options);
  } catch (const std::runtime_error& e) {
    throw SetUpError{e.what()};
  }

  std::unique_ptr<reportserver::WorkerPool> workers;
  try {
    workers = std::make_unique<reportserver::WorkerPool>(kWorkers, kWaitingConnections, kWorkerStack);
  } catch (const std::runtime_error& e) {
    throw SetUpError{e.what()};
  }
  reportserver::GatedServer http(ConnectionLimits(tls ? tls->Context() : nullptr));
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
                                    options.secure_cookie || tls);
  reportserver::ServerOptions server_options{options.allow_free_sql, database,
                                             dataworks::ReadCredentials(options.credentials), tls != nullptr};
  server_options.time_zone = options.time_zone;
  // One set of connections to the agency's lists, for the forms and for
  // naming records in runs and mails.
  server_options.lookups = std::make_shared<reportserver::LookupSource>(database, server_options.credentials);
  reportserver::InstallRoutes(http, *catalogue, *runner, gate, *store, server_options);
  delivery_options.names = server_options.lookups;
  reportserver::Deliverer deliverer(delivery_options, *catalogue, *runner, *store);
  reportserver::ScheduleClock clock(
      {options.time_zone,
       std::chrono::seconds(static_cast<long long>(options.catch_up_hours * 3600)),
       server_options.lookups},
      *catalogue, *runner, *store, deliverer);
  reportserver::InstallScheduleRoutes(http, *catalogue, *runner, gate, *store, clock, deliverer,
                                      options.time_zone);
  // Deliveries a stopped server left half done go on here; then schedules fire.
  try {
    deliverer.ResumeAbandoned();
  } catch (const std::exception&) {
  }
  clock.Start();
  const auto reload = reportserver::ReloadOnHangUp(tls.get());
  const bool v6 = host.find(':') != std::string::npos;
  std::cout << "listening on " << (tls ? "https" : "http") << "://" << (v6 ? "[" + host + "]" : host) << ":"
            << bound << "/" << std::endl;
  // Under systemd (Type=notify): the service is up now.
  sd_notify(0, "READY=1");
  // A signal may come before the server accepts connections: it waits for
  // that, so that the stop is not lost.
  std::atomic<bool> listening_ended{false};
  hosting::StopSignalThread stop_on_signal([&http, &workers, &listening_ended] {
    while (!http.Started() && !listening_ended) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sd_notify(0, "STOPPING=1");
    http.Stop();
    // The gate may wait for room in the workers' line.
    workers->StopWaiting();
    hosting::ForceExitAfter(kStopGrace, "report-server: parado à força: as respostas em curso não terminaram em " +
                                            std::to_string(kStopGrace.count()) + " s", 1);
  });
  const auto proxies = reportserver::ProxyTrust::Parse(options.operation.trusted_proxies);
  http.ServeFrom(listening, [&proxies](const std::string& address) { return proxies.Trusts(address); }, *workers);
  listening_ended = true;
  ::close(listening);
  return 0;
}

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

// Says why the program cannot go on; at once if an attach given up on waits.
int SetUpFailure(const std::string& message) {
  std::cerr << "report-server: " << hosting::OneLine(message) << std::endl;
  dataworks::ExitNowIfAttachPending(kExitSetUp);
  return kExitSetUp;
}

int RunAdminCommand(const AdminCommands& admin, const reportserver::DataFolder& folder,
                    const std::string& credentials) {
  if (admin.command == "backup") {
    reportserver::WriteArchive(folder.store, dataworks::ReadCredentials(credentials), folder.documents,
                               admin.archive);
    return 0;
  }
  if (admin.command == "restore") {
    reportserver::RestoreArchive(admin.archive, folder.dir);
    return 0;
  }
  // Stopped at once, waiting or not; a store page held by a process that no longer answers ends it too.
  hosting::StopSignalThread stop_on_signal([] { hosting::ForceExitAfter({}, "report-server: interrompido", 1); });
  hosting::Watchdog bound(std::chrono::seconds(60), "report-server: o armazenamento do portal não respondeu em 60 s "
                                                    "(outro programa pode estar com ele travado)", kExitSetUp);
  auto store = OpenStore(folder, credentials);
  auto password = [&bound] {  // the time a person takes to type is not the store's
    return bound.PausedWhile([] { return reportserver::ReadNewPassword(std::cin, isatty(STDIN_FILENO)); });
  };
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
  hosting::BlockStopSignals();
  reportserver::BlockHangUp();
  // Under a file-size limit a write past it fails (and the run with it)
  // instead of ending the server.
  signal(SIGXFSZ, SIG_IGN);
  // What the portal makes (the store, documents, work files) is its
  // account's alone, whoever started it.
  umask(027);
  const hosting::ProgramTree tree = hosting::ThisProgramTree();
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
                 "more wait, those expected to be short first")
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
                 "oldest go first, looked at every 5 s or once a sixteenth of it has been "
                 "written, so the documents may pass it by up to that sixteenth; a document "
                 "larger than this fails its run")
      ->check([](const std::string& text) {
        return reportserver::ParseSize(text) ? std::string() : "use um tamanho como 500M ou 2G";
      })
      ->type_name("SIZE");
  app.add_option("--store", options.store,
                 "the portal's own database (accounts, sessions, runs, audit): a file or "
                 "host[/port]:path, created when missing (default: portal.fdb in the data folder)")
      ->type_name("DSN");
  app.add_option("--public-name", options.public_names,
                 "a host name (or name:port) the portal answers for besides its listen address; "
                 "may be repeated. Requests naming any other Host are refused (421)")
      ->type_name("NAME");
  app.add_flag("--secure-cookie", options.secure_cookie,
               "mark the session cookie Secure (the portal is reached over HTTPS through a proxy)");
  app.add_flag("--allow-free-sql", options.allow_free_sql,
               "show and accept parameters whose layout marks them as a free SQL condition (the key receipt's pFiltro)");
  app.add_option("--time-zone", options.time_zone,
                 "the agency's time zone, an IANA name: schedules' times, relative dates and date "
                 "words are read in it, the pages show times in it and the runs' documents print "
                 "their issue time in it (default America/Sao_Paulo)")
      ->type_name("ZONE");
  app.add_option("--smtp", options.smtp,
                 "the mail server schedules deliver through: smtp://host:port (STARTTLS when "
                 "offered; demanded with a login to another machine) or smtps://host:port. "
                 "Without it deliveries fail, saying so")
      ->type_name("URL");
  app.add_option("--smtp-credentials", options.smtp_credentials,
                 "a file with user= and password= lines for the mail server, readable by its "
                 "owner only (any other is refused)")
      ->type_name("FILE");
  app.add_option("--mail-from", options.mail_from, "the address the portal's mail comes from")
      ->type_name("ADDR");
  app.add_option("--public-url", options.public_url,
                 "where people reach the portal, e.g. https://relatorios.example.com: a document "
                 "too large to attach goes as a link under it")
      ->type_name("URL");
  app.add_option("--attach-limit", options.attach_limit_mib,
                 "MiB of attachments a mail may carry, counted after encoding (default 10); a "
                 "larger document goes as a link")
      ->check(CLI::Range(0.0001, 1024.0))
      ->type_name("MIB");
  app.add_option("--retry-delays", options.retry_delays,
                 "seconds between the tries of a delivery that failed for a passing reason, "
                 "e.g. 60,300 (the default: three tries); a refusal (5xx) is not tried again")
      ->type_name("LIST");
  app.add_option("--catch-up-hours", options.catch_up_hours,
                 "a scheduled run missed while no server ran happens at the next start if it "
                 "was due within this many hours (default 6); older ones are recorded as missed")
      ->check(CLI::Range(0.0, 8760.0))
      ->type_name("N");
  app.footer(
      "A Firebird server: --database host[/port]:/path/agency.fdb, logging in as ISC_USER with\n"
      "ISC_PASSWORD (export them, or name a file with --credentials, readable by its owner only);\n"
      "never put the password among the arguments. Each run is a report-host process of its own;\n"
      "runs are kept in the store and their documents under documents/runs/ in the data folder,\n"
      "shared by every server on the same store; runs left queued or running by a\n"
      "server that is gone end failed when a server starts.\n"
      "Schedules (the Agendamentos page, /api/schedules) run reports as their owner and mail\n"
      "them through --smtp; every delivery, retry and failure is recorded and audited.\n"
      "Without an active account (report-server users add) every request acts as a local\n"
      "administrator and the portal listens on loopback only.");
  reportserver::AddOperationFlags(app, options.operation);
  CLI::Option* data_dir = reportserver::AddServiceOptions(app, options.data_dir, tree);
  // --data-dir and --config also come after a command's name.
  app.fallthrough();
  AdminCommands admin;
  AddAdminCommands(app, admin);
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
    return kExitSetUp;
  } catch (const CLI::ParseError& e) {
    std::cerr << "report-server: " << hosting::OneLine(e.what()) << std::endl;
    return kExitSetUp;
  }
  try {
    if (admin.command == "restore" && data_dir->count() == 0) {
      throw SetUpError{"restore: indique com --data-dir a pasta onde restaurar"};
    }
    const reportserver::DataFolder folder = reportserver::DataFolderOf(
        options.data_dir, admin.store.empty() ? options.store : admin.store, tree.data);
    reportserver::BecomeOwnerOf(folder.dir);
    if (admin.chosen) {
      return RunAdminCommand(admin, folder, admin.credentials.empty() ? options.credentials : admin.credentials);
    }
    return Serve(options, folder, tree);
  } catch (const reportserver::CommandError& e) {
    return SetUpFailure(e.message);
  } catch (const SetUpError& e) {
    return SetUpFailure(e.message);
  } catch (const std::exception& e) {
    return SetUpFailure(e.what());
  }
}
