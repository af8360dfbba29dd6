/*
 * Registers the operational command-line options and applies them once at start-up. SetUpOperation
 * starts the log in the chosen format, installs the trusted proxy networks, then checks and loads
 * the TLS pair; each bad value leaves as std::runtime_error. ReloadOnHangUp ties a reload of that
 * certificate to SIGHUP.
 */
#include "host/report-server/service/operation_flags.h"

#include <stdexcept>

#include "host/report-server/http/http_gate.h"
#include "host/report-server/ops/log.h"
#include "host/report-server/http/proxy_trust.h"

namespace reportserver {

void AddOperationFlags(CLI::App& app, OperationFlags& flags) {
  app.add_option("--trusted-proxy", flags.trusted_proxies,
                 "a proxy's network (CIDR, e.g. 127.0.0.1/32 or 10.0.0.0/8) whose X-Forwarded-For "
                 "and X-Forwarded-Proto are believed; may be repeated (default: none, every client "
                 "is its own address)")
      ->type_name("CIDR");
  app.add_option("--tls-cert", flags.tls_cert,
                 "serve HTTPS with this certificate (PEM, its chain after it); SIGHUP reads it again")
      ->type_name("FILE");
  app.add_option("--tls-key", flags.tls_key, "the certificate's private key (PEM), readable by its owner only")
      ->type_name("FILE");
  app.add_option("--log-format", flags.log_format,
                 "one line per request and per run event on standard error: text (logfmt, the "
                 "default) or json")
      ->type_name("json|text");
}

std::unique_ptr<TlsCertificate> SetUpOperation(const OperationFlags& flags) {
  auto format = ParseLogFormat(flags.log_format);
  // An unknown format is refused before the log or anything else starts.
  if (!format) throw std::runtime_error("--log-format: use json ou text, não '" + flags.log_format + "'");
  StartLog(*format);
  try {
    // A bad CIDR from ProxyTrust::Parse is reported the same way as the other flag errors.
    auth::TrustProxies(ProxyTrust::Parse(flags.trusted_proxies));
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(e.what());
  }
  // Both files or neither. Neither means plain HTTP and a null result; one alone is an error.
  if (flags.tls_cert.empty() != flags.tls_key.empty()) {
    throw std::runtime_error("--tls-cert e --tls-key vão juntos: o certificado e a sua chave");
  }
  if (flags.tls_cert.empty()) return nullptr;
  return std::make_unique<TlsCertificate>(flags.tls_cert, flags.tls_key);
}

std::unique_ptr<HangUpThread> ReloadOnHangUp(TlsCertificate* tls) {
  if (!tls) return nullptr;
  // The callback holds the raw pointer, so the TlsCertificate must outlive the returned thread. A
  // failed reload is only logged, and the previous certificate remains in use.
  return std::make_unique<HangUpThread>([tls] {
    try {
      tls->Reload();
      LogEvent("tls-reloaded", {});
    } catch (const std::exception& e) {
      LogEvent("tls-reload-failed", {{"error", e.what()}});
    }
  });
}

}  // namespace reportserver
