#include "host/report-server/http/gated_server.h"

namespace reportserver {

GatedServer::GatedServer(Options options) : options_(options) {
  // What the answers' Keep-Alive header tells the client: the gate's bound.
  set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(options_.limits.header_wait).count());
  set_keep_alive_max_count(static_cast<size_t>(options_.most_requests));
}

void GatedServer::ServeFrom(int listening, std::function<bool(const std::string&)> exempt, WorkerPool& workers) {
  ConnectionGate::Limits limits = options_.limits;
  limits.tls = options_.tls != nullptr;
  ConnectionGate gate(
      listening, limits, std::move(exempt),
      [this](std::unique_ptr<Connection> connection) { Answer(std::move(connection)); },
      [&workers](std::function<void()> task) { workers.Enqueue(std::move(task)); });
  gate_ = &gate;
  if (stopping_) gate.Stop();
  started_ = true;
  gate.Run();
  // The connections being answered end with their answers; they count out
  // at the gate, which must outlive them.
  workers.Shutdown();
  gate_ = nullptr;
}

void GatedServer::Stop() {
  stopping_ = true;
  if (ConnectionGate* gate = gate_) gate->Stop();
}

void GatedServer::Answer(std::unique_ptr<Connection> connection) {
  const auto deadline = Connection::Clock::now() + options_.limits.header_wait;
  if (options_.tls && !connection->Tls() && !connection->AcceptTls(options_.tls, deadline)) return;
  ::SSL* ssl = connection->Tls();
  for (;;) {
    const bool last = connection->CountRequest() >= options_.most_requests || stopping_;
    connection->StartRequest(Connection::Clock::now() + options_.limits.header_wait);
    bool closed = false;
    const bool answered = process_request(*connection, last, closed, [ssl](httplib::Request& request) {
      request.ssl = ssl;
    });
    if (!answered || closed || last) return;  // dropping it closes it
    if (!connection->HasBuffered()) break;      // nothing more yet: back to the gate
  }
  if (ConnectionGate* gate = gate_) gate->Return(std::move(connection));
}

}  // namespace reportserver
