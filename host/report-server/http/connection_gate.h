// Takes the portal's new connections off its listening socket and holds
// them, all on one thread and none on a worker, until the first request's
// header has come whole (over TLS: the client's first handshake record);
// only then does a worker serve the connection. A client that sends its
// header a byte at a time so holds a socket, not a worker, and not for long:
//  - a connection whose header has not come whole within `header_wait` is
//    closed;
//  - one address holds at most `per_address` connections at once, waiting
//    or being served (an IPv6 client counts by its /64, what one machine is
//    usually given); beyond it a new connection is closed at once. The
//    addresses `exempt` names (the trusted proxies, which carry many
//    people's connections and bound slow clients themselves) are not
//    counted;
//  - at most `waiting_in_all` connections wait at once; beyond it a new one
//    is closed at once.
// A connection the server has answered comes back (Return) to wait here for
// its next request the same way, so an idle kept-alive connection holds no
// worker either. Closed connections are counted in the metrics and told in
// the log, one line per ten seconds at most.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/hosting/mutex.h"
#include "host/report-server/http/connection.h"

namespace reportserver {

class ConnectionGate {
 public:
  struct Limits {
    std::chrono::milliseconds header_wait{5000};
    std::size_t per_address = 64;
    std::size_t waiting_in_all = 4096;
    bool tls = false;  // wait for a whole TLS record, not a header
    Connection::Timeouts timeouts;
  };
  // Serves a connection whose header came whole, on a worker: answers it,
  // then drops it or gives it back with Return.
  using Serve = std::function<void(std::unique_ptr<Connection>)>;
  // Hands a task to the workers (it may wait for room in their line).
  using Dispatch = std::function<void(std::function<void()>)>;

  // `listening` is a bound, listening socket the caller keeps and closes.
  // Raises std::runtime_error when the gate's own descriptors cannot be made.
  ConnectionGate(int listening, Limits limits, std::function<bool(const std::string& address)> exempt,
                 Serve serve, Dispatch dispatch);
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // Accepts and holds connections until Stop; then closes those still
  // waiting. Connections being served are the workers' to finish.
  void Run();
  // From any thread, also before Run.
  void Stop();

  // A connection served and kept alive, to wait for its next request; from
  // any thread. Closed when the gate has stopped.
  void Return(std::unique_ptr<Connection> connection);

 private:
  struct Held {
    std::unique_ptr<Connection> connection;
    std::string address;  // as the log and `exempt` read it
    std::chrono::steady_clock::time_point deadline;
    std::uint64_t serial = 0;
    bool returned = false;  // kept alive after an answer, not new
  };
  enum class Reason { kSlowHeader, kAddressFull, kGateFull };

  void AcceptAll();
  void Admit(int fd);
  void Hold(std::unique_ptr<Connection> connection, std::string address, bool returned);
  void TakeReturned();
  void Look(int fd);
  void HandOver(int fd);
  void CloseWaiting(int fd, std::optional<Reason> reason);  // a reason: counted and logged
  void Wake();
  void CloseExpired(std::chrono::steady_clock::time_point now);
  int MillisecondsToNextDeadline(std::chrono::steady_clock::time_point now) const;
  void PauseAccepting(std::chrono::steady_clock::time_point now);
  void ResumeAcceptingWhenDue(std::chrono::steady_clock::time_point now);
  bool CountIn(const std::string& key);
  void CountOut(const std::string& key);
  void Note(Reason reason, const std::string& address);
  void LogClosedNow(std::chrono::steady_clock::time_point now);

  const int listening_;
  const Limits limits_;
  const std::function<bool(const std::string&)> exempt_;
  const Serve serve_;
  const Dispatch dispatch_;
  int epoll_ = -1;
  int wake_ = -1;  // an eventfd Stop and Return write to

  // The gate's thread only.
  std::unordered_map<int, Held> waiting_;
  std::deque<std::pair<int, std::uint64_t>> by_deadline_;  // (fd, serial), oldest first
  std::uint64_t next_serial_ = 1;
  bool accepting_paused_ = false;
  std::chrono::steady_clock::time_point resume_accepting_;
  std::chrono::steady_clock::time_point last_log_;
  std::size_t closed_since_log_[3] = {0, 0, 0};
  std::string last_address_[3];

  // Shared with the workers, which count a served connection out.
  mutable hosting::Mutex mutex_;
  std::unordered_map<std::string, std::size_t> per_address_ GUARDED_BY(mutex_);
  std::vector<std::unique_ptr<Connection>> returned_ GUARDED_BY(mutex_);
  bool stopped_ GUARDED_BY(mutex_) = false;
};

// The key an address is counted under: an IPv4 address as it is, an IPv6
// one by its first 64 bits ("2001:db8:1:2::/64"); an IPv4 address mapped
// into IPv6 as the IPv4 address.
std::string AddressKey(const std::string& address);

}  // namespace reportserver
