/*
 * Declares the server's command-line options on a CLI11 app and checks the ones that must be
 * judged before the server starts. AddServerFlags adds three groups of options, each bound to a
 * field of ServerFlags and range-checked at parse time, then sets the help footer. After CLI11 has
 * filled the flags, Serve calls ParseListen for the address and port and DeliveryOptionsOf for the
 * mail and schedule settings. Each check turns a failure into SetUpError, its message led by the
 * option's name where one is at fault.
 */
#include "host/report-server/service/server_flags.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "host/dataworks/credentials.h"
#include "host/report-server/mailer/smtp_sender.h"
#include "host/report-server/runs/keep_limits.h"
#include "host/report-server/service/setup_failure.h"

namespace reportserver {

namespace fs = std::filesystem;

namespace {

// The databases, where the server listens and how runs go.
void AddRunFlags(CLI::App& app, ServerFlags& options) {
  // Left empty, Serve's CheckAgencyDatabase falls back to the program tree's demo database, and
  // refuses to start if that is empty too.
  app.add_option("--database", options.database,
                 "Firebird database: a file path or host[/port]:path (default: the demo database)")
      ->type_name("DSN");
  app.add_option("--credentials", options.credentials, dataworks::kCredentialsHelp)
      ->type_name("FILE");
  app.add_option("--listen", options.listen, "address and port (default 127.0.0.1:8080; port 0: any free)")
      ->type_name("ADDR:PORT");
  app.add_option("--plugin-dir", options.plugin_dir, "where the report plug-ins are")
      ->type_name("DIR");
  // CLI::Range rejects a value outside the bounds while the command line is parsed, so Serve and
  // the runner never see, say, 0 jobs.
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
        // A CLI11 validator accepts on an empty string and rejects with any other text.
        // StartRunner later dereferences ParseSize(keep_size) without checking it, so this check
        // is what keeps that call from receiving an empty result.
        return ParseSize(text) ? std::string() : "use um tamanho como 500M ou 2G";
      })
      ->type_name("SIZE");
}

// The portal's own store, the names it answers for and its cookie.
void AddDoorFlags(CLI::App& app, ServerFlags& options) {
  app.add_option("--store", options.store,
                 "the portal's own database (accounts, sessions, runs, audit): a file or "
                 "host[/port]:path, created when missing (default: portal.fdb in the data folder)")
      ->type_name("DSN");
  app.add_option("--public-name", options.public_names,
                 "a host name (or name:port) the portal answers for besides its listen address; "
                 "may be repeated. Requests naming any other Host are refused (421)")
      ->type_name("NAME");
  // Serve also marks the cookie Secure whenever TLS is set up, so this flag only matters when
  // HTTPS ends at a proxy.
  app.add_flag("--secure-cookie", options.secure_cookie,
               "mark the session cookie Secure (the portal is reached over HTTPS through a proxy)");
  app.add_flag("--allow-free-sql", options.allow_free_sql,
               "show and accept parameters whose layout marks them as a free SQL condition (the key receipt's pFiltro)");
}

// Mail, schedules and the agency's clock.
void AddMailFlags(CLI::App& app, ServerFlags& options) {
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
}

}  // namespace

// The groups are added in this order, which is the order CLI11 lists them in its help. The footer
// is printed after all of them.
void AddServerFlags(CLI::App& app, ServerFlags& options) {
  AddRunFlags(app, options);
  AddDoorFlags(app, options);
  AddMailFlags(app, options);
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
}

std::pair<std::string, int> ParseListen(const std::string& listen) {
  // The last colon splits the text, so the colons inside an IPv6 address stay in the host. For
  // example, "[::1]:8080" gives "[::1]" and 8080, and the brackets are then removed below to leave
  // "::1".
  const size_t colon = listen.rfind(':');
  if (colon == std::string::npos) throw SetUpError{"--listen: use ENDEREÇO:PORTA"};
  std::string host = listen.substr(0, colon);
  // The size test needs more than the two brackets, so "[]" stays as it is rather than becoming an
  // empty host.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // The whole rest a number, as strtol reads one (no exception to catch).
  const std::string text = listen.substr(colon + 1);
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text.c_str(), &end, 10);
  // The port is accepted only when strtol read at least one digit, consumed the whole rest of the
  // text and did not overflow. "8080x" stops at the x and "" reads nothing, so both end as -1.
  // Leading spaces and a sign are still taken, as strtol allows them.
  const bool whole = end != text.c_str() && end == text.c_str() + text.size() && errno == 0;
  // Port 0 is kept: Listen then binds any free port and reports the one chosen.
  const int port = whole && number >= 0 && number <= 65535 ? static_cast<int>(number) : -1;
  if (host.empty() || port < 0 || port > 65535) throw SetUpError{"--listen: use ENDEREÇO:PORTA"};
  return {host, port};
}

DeliveryOptions DeliveryOptionsOf(const ServerFlags& options) {
  DeliveryOptions delivery;
  try {
    // CheckZone throws for a name it cannot use. Its message is then prefixed with the option's
    // name.
    scheduler::CheckZone(options.time_zone);
  } catch (const std::exception& e) {
    throw SetUpError{std::string("--time-zone: ") + e.what()};
  }
  delivery.zone = options.time_zone;
  // Credentials or a sender given without a mail server are refused rather than ignored. A mail
  // server given without a sender is refused as well.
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
      // The sender is built only for the checks its constructor makes on the URL, the sender and
      // the credentials file. It is dropped at once.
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
  // MiB become bytes, truncated: the default 10 gives 10,485,760. The smallest value allowed,
  // 0.0001, gives 104 bytes.
  delivery.attach_limit = static_cast<std::size_t>(options.attach_limit_mib * 1024 * 1024);
  try {
    // The delay list is read here, once, so that a malformed list stops the start instead of
    // failing a later delivery.
    delivery.retry = mailer::RetryPolicy::Parse(options.retry_delays);
  } catch (const std::exception& e) {
    throw SetUpError{std::string("--retry-delays: ") + e.what()};
  }
  return delivery;
}

}  // namespace reportserver
