#include "host/report-server/service/serve.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "host/dataworks/connection.h"
#include "host/dataworks/credentials.h"
#include "host/dataworks/lock_warden.h"
#include "host/hosting/stop_signals.h"
#include "host/report-server/auth/access.h"
#include "host/report-server/auth/host_check.h"
#include "host/report-server/forms/catalogue.h"
#include "host/report-server/http/gated_server.h"
#include "host/report-server/http/http_gate.h"
#include "host/report-server/ops/log.h"
#include "host/report-server/ops/portal_metrics.h"
#include "host/report-server/http/proxy_trust.h"
#include "host/report-server/http/schedule_routes.h"
#include "host/report-server/http/server.h"
#include "host/report-server/http/tls_server.h"
#include "host/report-server/http/worker_pool.h"
#include "host/report-server/runs/deliverer.h"
#include "host/report-server/runs/keep_limits.h"
#include "host/report-server/runs/runner.h"
#include "host/report-server/scheduler/schedule_clock.h"
#include "host/report-server/service/setup_failure.h"
#include "host/report-server/store/accounts.h"

namespace reportserver {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kStopGrace{8};  // SIGTERM ends the server within it, whatever it waits for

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


std::unique_ptr<TlsCertificate> SetUpOperationOrExit(const OperationFlags& flags) {
  try {
    return SetUpOperation(flags);
  } catch (const std::runtime_error& e) {
    throw SetUpError{e.what()};
  }
}

// Every connection held takes a descriptor: the soft bound (often 1,024)
// goes up towards the hard one (the service's unit sets 16,384), though
// not past 65,536: the runs' processes inherit it.
void AllowManyConnections() {
  constexpr rlim_t kEnough = 65536;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  const rlim_t wanted = std::min(files.rlim_max, kEnough);
  if (files.rlim_cur >= wanted) return;
  files.rlim_cur = wanted;
  setrlimit(RLIMIT_NOFILE, &files);
}

// The agency's database named (the demo one by default), opened once now
// rather than at the first run.
std::string CheckAgencyDatabase(const ServerFlags& options, const hosting::ProgramTree& tree) {
  const std::string database = options.database.empty() ? tree.demo_database.string() : options.database;
  if (database.empty()) {
    throw SetUpError{"falta o banco de dados da imobiliária: indique-o em database (arquivo de "
                     "configuração) ou com --database"};
  }
  try {
    dataworks::TnConnection::Open(database, dataworks::ReadCredentials(options.credentials));
  } catch (const std::exception& e) {
    throw SetUpError{e.what()};
  }
  return database;
}

std::unique_ptr<Runner> StartRunner(const ServerFlags& options, const DataFolder& folder,
                                    const hosting::ProgramTree& tree, const fs::path& plugin_dir,
                                    const std::string& database, store::Store& store) {
  RunnerOptions runner_options;
  runner_options.host_program = tree.programs / "report-host";
  runner_options.plugin_dir = plugin_dir;
  runner_options.database = database;
  runner_options.credentials_file =
      options.credentials.empty() ? "" : fs::absolute(options.credentials).string();
  runner_options.jobs = options.jobs;
  runner_options.time_limit_seconds = options.time_limit;
  runner_options.documents_dir = folder.documents;
  runner_options.keep.days = options.keep_days;
  runner_options.keep.bytes = *ParseSize(options.keep_size);
  runner_options.store = &store;
  runner_options.time_zone = options.time_zone;
  try {
    return std::make_unique<Runner>(runner_options);
  } catch (const std::runtime_error& e) {
    throw SetUpError{e.what()};
  }
}

// Binds `http` to the listening address; the port bound (the one asked, or
// the one chosen for port 0) and the listening socket.
std::pair<int, int> Listen(GatedServer& http, const std::string& host, int port, const std::string& listen) {
  // Not the library's default SO_REUSEPORT: a port another program listens
  // on must be refused, not shared. The last socket given here is the one
  // the server binds.
  int listening = -1;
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
  if (bound <= 0) throw SetUpError{"não foi possível atender em " + listen + " (porta em uso?)"};
  // The library listens with room for 5 connections not yet accepted: when
  // many people connect at once while the processors are busy (sign-ins
  // hashing passwords, reports running), the system resets the ones beyond.
  // Listening again on the bound socket gives it the system's own bound.
  ::listen(listening, SOMAXCONN);
  return {bound, listening};
}

// Deliveries a stopped server left half done go on; one that cannot is
// told in the log and left for the next start, which tries again.
void ResumeDeliveries(Deliverer& deliverer) {
  try {
    deliverer.ResumeAbandoned();
  } catch (const std::exception& e) {
    LogEvent("deliveries-not-resumed", {{"error", std::string(e.what())}});
  }
}

// Stops `http` on SIGTERM or SIGINT, and the process after kStopGrace if
// answers under way have not ended by then. A signal may come before the
// server accepts connections: it waits for that, so that the stop is not lost.
std::unique_ptr<hosting::StopSignalThread> StopOnSignal(GatedServer& http, WorkerPool& workers) {
  return std::make_unique<hosting::StopSignalThread>([&http, &workers] {
    while (!http.Started()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sd_notify(0, "STOPPING=1");
    http.Stop();
    // The gate may wait for room in the workers' line.
    workers.StopWaiting();
    hosting::ForceExitAfter(kStopGrace, "report-server: parado à força: as respostas em curso não terminaram em " +
                                            std::to_string(kStopGrace.count()) + " s", 1);
  });
}

// Says in the log and the metrics when the engine's lock folder had a mutex
// of a dead process released (dataworks/lock_warden.h): the store, or the
// agency database, would have stopped answering without it.
void ReportEngineLockReleases() {
  dataworks::SetMutexReleaseObserver([](const dataworks::MutexRelease& release) {
    LogEvent("engine-lock-released", {{"file", release.file},
                                      {"mutexes", static_cast<long long>(release.released)},
                                      {"dead_holder", static_cast<long long>(release.head_holder)}});
    PortalMetrics().Add(kEngineLocksReleased, {{"file", release.kind}}, release.released);
  });
}

}  // namespace

std::unique_ptr<store::Store> OpenPortalStore(const DataFolder& folder,
                                                      const std::string& credentials) {
  try {
    MakeDataFolder(folder);
    auto store = store::Store::Open(folder.store, dataworks::ReadCredentials(credentials));
    KeepToOwner(folder.store);  // a file of the data folder, when it is one
    return store;
  } catch (const std::exception& e) {
    throw SetUpError{e.what()};
  }
}

int Serve(const ServerFlags& options, const DataFolder& folder, const hosting::ProgramTree& tree) {
  AllowManyConnections();
  ReportEngineLockReleases();
  const auto [host, port] = ParseListen(options.listen);
  DeliveryOptions delivery_options = DeliveryOptionsOf(options);
  const bool loopback = auth::IsLoopbackHost(host);
  const auto tls = SetUpOperationOrExit(options.operation);
  auto store = OpenPortalStore(folder, options.credentials);
  // Open mode (no account yet) is for this machine alone.
  if (!loopback && !store::Accounts(*store).AnyActive()) {
    throw SetUpError{"sem nenhuma conta ativa o portal só atende no endereço local (127.0.0.1 ou ::1), "
                     "não em " + host + ": crie uma com report-server users add"};
  }
  const fs::path plugin_dir = options.plugin_dir.empty() ? tree.plugins : fs::absolute(options.plugin_dir);
  const std::string database = CheckAgencyDatabase(options, tree);
  std::unique_ptr<Catalogue> catalogue;
  std::unique_ptr<WorkerPool> workers;
  try {
    catalogue = std::make_unique<Catalogue>(plugin_dir, tree.layouts, options.allow_free_sql);
    workers = std::make_unique<WorkerPool>(kWorkers, kWaitingConnections, kWorkerStack);
  } catch (const std::exception& e) {
    throw SetUpError{e.what()};
  }
  const auto runner = StartRunner(options, folder, tree, plugin_dir, database, *store);
  // How connections are held: the gate's and the connection's own bounds
  // (http/connection_gate.h, http/connection.h).
  GatedServer::Options connection_options;
  connection_options.tls = tls ? tls->Context() : nullptr;
  GatedServer http(connection_options);
  const auto [bound, listening] = Listen(http, host, port, options.listen);
  auth::AccessOptions access_options;
  access_options.open_mode_allowed = loopback;
  auth::Access access(*store, access_options);
  auth::HttpGate gate(access, auth::HostCheck(host, bound, options.public_names), options.secure_cookie || tls);
  ServerOptions server_options;
  server_options.allow_free_sql = options.allow_free_sql;
  server_options.database = database;
  server_options.credentials = dataworks::ReadCredentials(options.credentials);
  server_options.strict_transport = tls != nullptr;
  server_options.time_zone = options.time_zone;
  // One set of connections to the agency's lists, for the forms and for
  // naming records in runs and mails.
  server_options.lookups = std::make_shared<LookupSource>(database, server_options.credentials);
  InstallRoutes(http, *catalogue, *runner, gate, *store, server_options);
  delivery_options.names = server_options.lookups;
  Deliverer deliverer(delivery_options, *catalogue, *runner, *store);
  ScheduleClock clock({options.time_zone, std::chrono::seconds(static_cast<long long>(options.catch_up_hours * 3600)),
                       server_options.lookups},
                      *catalogue, *runner, *store, deliverer);
  InstallScheduleRoutes(http, *catalogue, *runner, gate, *store, clock, deliverer, options.time_zone);
  ResumeDeliveries(deliverer);
  clock.Start();
  const auto reload = ReloadOnHangUp(tls.get());
  const bool v6 = host.find(':') != std::string::npos;
  std::cout << "listening on " << (tls ? "https" : "http") << "://" << (v6 ? "[" + host + "]" : host) << ":"
            << bound << "/" << std::endl;
  // Under systemd (Type=notify): the service is up now.
  sd_notify(0, "READY=1");
  const auto stop_on_signal = StopOnSignal(http, *workers);
  const auto proxies = ProxyTrust::Parse(options.operation.trusted_proxies);
  http.ServeFrom(listening, [&proxies](const std::string& address) { return proxies.Trusts(address); }, *workers);
  ::close(listening);
  return 0;
}

}  // namespace reportserver
