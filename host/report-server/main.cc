// report-server: the agency's reports in a browser. Serves the report list,
// a page per report with its live parameter form, runs with progress, and
// the printed documents to view and download.
//
//   report-server [--database DSN] [--listen ADDR:PORT] [--plugin-dir DIR]
//                 [--jobs N] [--token TOKEN] [--allow-free-sql] [--help]
//
// Exit status 2 with a one-line message for a usage or set-up error.
#include <arpa/inet.h>
#include <signal.h>

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include "host/dataworks/connection.h"
#include "host/dataworks/credentials.h"
#include "host/hosting/setup_error.h"
#include "host/report-server/catalogue.h"
#include "host/report-server/runner.h"
#include "host/report-server/server.h"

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

bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::atomic<httplib::Server*> g_server{nullptr};

void Stop(int) {
  if (httplib::Server* server = g_server.load()) server->stop();
}

struct Options {
  std::string database;
  std::string credentials;
  std::string listen = "127.0.0.1:8080";
  std::string plugin_dir;
  int jobs = 2;
  int time_limit = 600;
  std::string token;
  bool allow_free_sql = false;
};

int Serve(const Options& options) {
  const auto [host, port] = ParseListen(options.listen);
  if (options.token.empty() && !IsLoopback(host)) {
    throw SetUpError{"sem --token o portal só atende no endereço local (127.0.0.1 ou ::1), não em " +
                     host};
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
  reportserver::Runner runner(runner_options);

  httplib::Server http;
  // Progress streams hold a thread each while their run lasts.
  http.new_task_queue = [] { return new httplib::ThreadPool(64); };
  // Not the library's default SO_REUSEPORT: a port another program listens
  // on must be refused, not shared.
  http.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  reportserver::InstallRoutes(http, *catalogue, runner,
                              {options.token, options.allow_free_sql});
  int bound = port;
  if (port == 0) {
    bound = http.bind_to_any_port(host);
  } else if (!http.bind_to_port(host, port)) {
    bound = -1;
  }
  if (bound <= 0) throw SetUpError{"não foi possível atender em " + options.listen + " (porta em uso?)"};
  const bool v6 = host.find(':') != std::string::npos;
  std::cout << "listening on http://" << (v6 ? "[" + host + "]" : host) << ":" << bound << "/"
            << std::endl;
  g_server = &http;
  struct sigaction stop {};
  stop.sa_handler = Stop;
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  http.listen_after_bind();
  g_server = nullptr;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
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
  app.add_option("--jobs", options.jobs, "reports run at the same time (default 2); more wait")
      ->check(CLI::Range(1, 64))
      ->type_name("N");
  app.add_option("--time-limit", options.time_limit,
                 "seconds a run may take before it is ended (default 600)")
      ->check(CLI::Range(1, 86400))
      ->type_name("SECONDS");
  app.add_option("--token", options.token,
                 "every request must carry it (Authorization: Bearer, or the sign-in page's "
                 "cookie); needed to listen on anything but a loopback address")
      ->type_name("TOKEN");
  app.add_flag("--allow-free-sql", options.allow_free_sql,
               "show and accept parameters that hold a free SQL condition (pFiltro)");
  app.footer(
      "A Firebird server: --database host[/port]:/path/agency.fdb, logging in as ISC_USER with\n"
      "ISC_PASSWORD (export them, or name a file with --credentials); never put the password\n"
      "among the arguments. Each run is a report-host process of its own.");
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
    return Serve(options);
  } catch (const SetUpError& e) {
    std::cerr << "report-server: " << hosting::OneLine(e.message) << std::endl;
    return kExitSetUp;
  } catch (const std::exception& e) {
    std::cerr << "report-server: " << hosting::OneLine(e.what()) << std::endl;
    return kExitSetUp;
  }
}
