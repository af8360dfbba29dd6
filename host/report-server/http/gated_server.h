// The portal's HTTP server: cpp-httplib's routing and answers, on
// connections the portal accepts and holds itself (connection_gate.h), with
// TLS of its own when given a context. A connection reaches a worker only
// with a whole request's header; it is answered one request at a time and
// goes back to the gate while nothing more has come, so neither a slow
// client nor an idle one holds a worker.
#pragma once

#include <openssl/ssl.h>

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "host/report-server/http/connection_gate.h"
#include "host/report-server/http/worker_pool.h"

namespace reportserver {

class GatedServer : public httplib::Server {
 public:
  struct Options {
    ConnectionGate::Limits limits;
    ::SSL_CTX* tls = nullptr;   // the caller's; TLS on every connection when given
    int most_requests = 100;    // on one connection, then it is closed
  };
  explicit GatedServer(Options options);

  // Serves the connections of `listening` (bound and listening; the
  // caller's) on `workers` until Stop. `exempt` names the addresses not
  // bound to a share of the connections (see ConnectionGate).
  void ServeFrom(int listening, std::function<bool(const std::string&)> exempt, WorkerPool& workers);
  // From any thread: no more connections are taken, and the ones answered
  // from now on are closed after their answer.
  void Stop();
  // Whether ServeFrom has started taking connections (or has ended).
  bool Started() const { return started_; }

 private:
  void Answer(std::unique_ptr<Connection> connection);

  const Options options_;
  std::atomic<bool> started_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<ConnectionGate*> gate_{nullptr};
};

}  // namespace reportserver
