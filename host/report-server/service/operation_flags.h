// The options of how the portal is operated: its log's format, the proxies
// it believes, and the TLS it serves itself. Read by main.cc with the
// others; set up once, before the server serves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/report-server/http/tls_server.h"

namespace reportserver {

struct OperationFlags {
  std::vector<std::string> trusted_proxies;  // CIDR
  std::string tls_cert;
  std::string tls_key;
  std::string log_format = "text";
};

void AddOperationFlags(CLI::App& app, OperationFlags& flags);

// Starts the log, trusts the proxies and reads the certificate, as the
// flags say; nothing back when the portal serves plain HTTP. Raises
// std::runtime_error with a one-line Portuguese message for a bad flag or a
// key file others may read.
std::unique_ptr<TlsCertificate> SetUpOperation(const OperationFlags& flags);

// With TLS, a thread that reads the certificate again on each SIGHUP; a
// pair that does not load leaves the old one serving, and says so in the log.
std::unique_ptr<HangUpThread> ReloadOnHangUp(TlsCertificate* tls);

}  // namespace reportserver
