/*
 * Runs one thread that accepts the portal's connections and watches them through epoll until a
 * worker has enough bytes to start on. Admit counts a new connection against its address key, Hold
 * registers it with a deadline, and Look peeks, without consuming, until Whole says a header or
 * TLS record is complete. HandOver then removes it from epoll and dispatches it to Serve. Workers
 * hand kept-alive connections back through `returned_` and the eventfd, and TakeReturned holds
 * them again. `waiting_` and `by_deadline_` belong to the gate's thread alone; `per_address_`,
 * `returned_` and `stopped_` are shared under `mutex_`.
 */
#include "host/report-server/http/connection_gate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "host/report-server/ops/log.h"
#include "host/report-server/ops/portal_metrics.h"

namespace reportserver {

namespace {

using Clock = std::chrono::steady_clock;

// A request's header longer than this is the server's to refuse, not the
// gate's to wait for: it is handed over as it is.
constexpr std::size_t kHeaderPeek = 8192;
// A TLS record is at most 16 KiB and its 5-byte header (with some room).
constexpr std::size_t kRecordPeek = 16384 + 2048 + 5;
// How long accepting pauses when the process has no descriptor left.
constexpr std::chrono::milliseconds kAcceptPause{100};
// Also the longest epoll wait, so LogClosedNow runs at least this often even when nothing happens.
constexpr std::chrono::seconds kLogEvery{10};

// Indexed by Reason's value, so the order must stay that of the enum: kSlowHeader, kAddressFull,
// kGateFull.
const char* const kReasonWords[] = {"slow-header", "address-full", "gate-full"};

std::string PeerAddress(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return "";
  char text[INET6_ADDRSTRLEN] = "";
  if (peer.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
  } else if (peer.ss_family == AF_INET6) {
    const in6_addr& address = reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr;
    // A v4-mapped address is printed as plain IPv4 from its last four bytes, so it is counted
    // under the same key as a native IPv4 client.
    if (IN6_IS_ADDR_V4MAPPED(&address)) {
      inet_ntop(AF_INET, &address.s6_addr[12], text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &address, text, sizeof text);
    }
  }
  // A failed getpeername or an unknown family gives "", which AddressKey keeps as "", and an empty
  // key is never counted by CountIn.
  return text;
}

// Whether what has come so far is enough for a worker: a header's blank
// line, or a whole TLS record; or so much that the server must refuse it.
bool Whole(const char* bytes, std::size_t count, bool tls) {
  if (tls) {
    if (count < 5) return false;
    // Bytes 3 and 4 of a TLS record header are its big-endian body length; a length of 0x01 0x00
    // is 256, so 261 bytes must have come.
    const std::size_t record = (static_cast<unsigned char>(bytes[3]) << 8) | static_cast<unsigned char>(bytes[4]);
    return count >= 5 + record;
  }
  // A full peek buffer is handed over even without the blank line, and the server refuses the
  // oversized header.
  if (count >= kHeaderPeek) return true;
  const char* end = bytes + count;
  static const char kBlankLine[] = "\r\n\r\n";
  return std::search(bytes, end, kBlankLine, kBlankLine + 4) != end;
}

}  // namespace

std::string AddressKey(const std::string& address) {
  in6_addr v6{};
  // Only text with a colon that parses as IPv6 is reduced; IPv4 text, "" and anything unparsable
  // come back unchanged.
  if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
  // Zeroing the last 8 bytes leaves the /64 prefix: "2001:db8:1:2:aaaa::1" becomes
  // "2001:db8:1:2::", and "/64" is appended.
  std::memset(&v6.s6_addr[8], 0, 8);
  char text[INET6_ADDRSTRLEN] = "";
  inet_ntop(AF_INET6, &v6, text, sizeof text);
  return std::string(text) + "/64";
}

ConnectionGate::ConnectionGate(int listening, Limits limits, std::function<bool(const std::string&)> exempt,
                               Serve serve, Dispatch dispatch)
    : listening_(listening), limits_(limits), exempt_(std::move(exempt)), serve_(std::move(serve)),
      dispatch_(std::move(dispatch)) {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_ < 0 || wake_ < 0) {
    const std::string why = std::strerror(errno);
    if (epoll_ >= 0) close(epoll_);
    if (wake_ >= 0) close(wake_);
    throw std::runtime_error("não foi possível preparar a recepção de conexões do portal: " + why);
  }
  const int flags = fcntl(listening_, F_GETFL);
  // Non-blocking, so AcceptAll's loop ends on EAGAIN instead of blocking the gate's thread.
  fcntl(listening_, F_SETFL, flags | O_NONBLOCK);
  epoll_event listen_event{};
  listen_event.events = EPOLLIN;
  listen_event.data.fd = listening_;
  epoll_event wake_event{};
  wake_event.events = EPOLLIN;
  wake_event.data.fd = wake_;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, listening_, &listen_event) != 0 ||
      epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &wake_event) != 0) {
    const std::string why = std::strerror(errno);
    close(epoll_);
    close(wake_);
    throw std::runtime_error("não foi possível atender no endereço pedido: " + why);
  }
  last_log_ = Clock::now();
}

ConnectionGate::~ConnectionGate() {
  // Each Connection's destructor runs its on_close, which is CountOut and takes `mutex_`.
  waiting_.clear();  // closes them
  close(epoll_);
  close(wake_);
}

void ConnectionGate::Wake() {
  const std::uint64_t one = 1;
  // The counter only grows: a failed write means it is already non-zero.
  [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
}

void ConnectionGate::Stop() {
  {
    hosting::MutexLock lock(&mutex_);
    // Run checks the flag after each batch of events, and Wake makes sure that batch comes
    // promptly.
    stopped_ = true;
  }
  Wake();
}

void ConnectionGate::Return(std::unique_ptr<Connection> connection) {
  {
    hosting::MutexLock lock(&mutex_);
    // The moved-in connection is destroyed when Return ends, which closes it and counts it out.
    if (stopped_) return;  // closed as it goes
    returned_.push_back(std::move(connection));
  }
  Wake();
}

void ConnectionGate::Run() {
  epoll_event events[256];
  for (;;) {
    const auto now = Clock::now();
    // Expired connections are closed before the wait is computed, so the front of `by_deadline_`
    // is a deadline still to come.
    CloseExpired(now);
    ResumeAcceptingWhenDue(now);
    LogClosedNow(now);
    const int count = epoll_wait(epoll_, events, 256, MillisecondsToNextDeadline(now));
    // On EINTR count is -1, so the event loop is skipped and the next iteration recomputes the
    // deadlines.
    if (count < 0 && errno != EINTR) {
      LogEvent("connection-gate-failed", {{"error", std::string(std::strerror(errno))}});
      break;
    }
    for (int i = 0; i < count; ++i) {
      const int fd = events[i].data.fd;
      if (fd == wake_) {
        std::uint64_t counter;
        // Reading resets the eventfd counter to zero, so one wake covers any number of Stop and
        // Return calls.
        [[maybe_unused]] const ssize_t got = read(wake_, &counter, sizeof counter);
        TakeReturned();
      } else if (fd == listening_) {
        AcceptAll();
      } else {
        Look(fd);
      }
    }
    hosting::MutexLock lock(&mutex_);
    if (stopped_) break;
  }
  std::vector<std::unique_ptr<Connection>> returned;
  {
    hosting::MutexLock lock(&mutex_);
    stopped_ = true;
    // Returned connections are swapped out and dropped with the local vector when Run ends, not
    // under the lock, because their destructors call CountOut, which takes `mutex_`.
    returned.swap(returned_);
  }
  waiting_.clear();
  by_deadline_.clear();
}

void ConnectionGate::AcceptAll() {
  for (;;) {
    const int fd = accept4(listening_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      Admit(fd);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      // Out of descriptors: the connection stays in the kernel's line, and
      // accepting waits a moment instead of spinning on it.
      PauseAccepting(Clock::now());
    }
    return;  // EAGAIN: none left; other errors are the connection's own
  }
}

void ConnectionGate::Admit(int fd) {
  std::string address = PeerAddress(fd);
  const bool exempt = exempt_ && exempt_(address);
  const std::string key = exempt ? "" : AddressKey(address);
  // The total is checked before CountIn, so a refusal here has no per-address count to undo.
  if (waiting_.size() >= limits_.waiting_in_all) {
    close(fd);
    Note(Reason::kGateFull, address);
    return;
  }
  if (!CountIn(key)) {
    close(fd);
    Note(Reason::kAddressFull, address);
    return;
  }
  // The key is captured by value, so CountOut pairs with this CountIn whenever the connection is
  // destroyed, on the gate or on a worker.
  auto connection = std::make_unique<Connection>(fd, limits_.timeouts, [this, key] { CountOut(key); });
  Hold(std::move(connection), std::move(address), false);
}

void ConnectionGate::Hold(std::unique_ptr<Connection> connection, std::string address, bool returned) {
  const int fd = connection->socket();
  epoll_event event{};
  // Edge-triggered: Look is told only when new bytes come, and each time it peeks again from the
  // first byte.
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
  event.data.fd = fd;
  // Bytes come already are reported by the registration too.
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) return;  // dropped: closes it
  Held held;
  held.connection = std::move(connection);
  held.address = std::move(address);
  // Every held connection, new or returned, gets the same header_wait, so pushing at the back
  // keeps `by_deadline_` in deadline order.
  held.deadline = Clock::now() + limits_.header_wait;
  // The serial tells a stale `by_deadline_` entry apart from a later connection that was given the
  // same fd number.
  held.serial = next_serial_++;
  held.returned = returned;
  by_deadline_.emplace_back(fd, held.serial);
  waiting_[fd] = std::move(held);
}

void ConnectionGate::TakeReturned() {
  std::vector<std::unique_ptr<Connection>> returned;
  {
    hosting::MutexLock lock(&mutex_);
    // Swapped under the lock so Hold, and any closing it causes, runs without it.
    returned.swap(returned_);
  }
  for (auto& connection : returned) {
    const int fd = connection->socket();
    Hold(std::move(connection), PeerAddress(fd), true);
  }
}

void ConnectionGate::Look(int fd) {
  // An earlier event in the same batch may have closed or handed over this fd.
  if (waiting_.find(fd) == waiting_.end()) return;
  // Thread-local and static, so this buffer of more than 16 KiB is not on the stack on each call.
  static thread_local char bytes[kRecordPeek];
  const std::size_t room = limits_.tls ? kRecordPeek : kHeaderPeek;
  // MSG_PEEK leaves the bytes in the socket for the worker to read as the start of the request.
  const ssize_t count = recv(fd, bytes, room, MSG_PEEK);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (count <= 0) {
    // Closed by the client, or broken: nothing to serve.
    CloseWaiting(fd, std::nullopt);
    return;
  }
  // A TLS record begins with its content type: 0x16 handshake, 0x17 application data or 0x15
  // alert.
  if (limits_.tls && bytes[0] != 0x16 && bytes[0] != 0x17 && bytes[0] != 0x15) {
    CloseWaiting(fd, std::nullopt);  // not TLS
    return;
  }
  if (Whole(bytes, static_cast<std::size_t>(count), limits_.tls)) HandOver(fd);
}

void ConnectionGate::HandOver(int fd) {
  auto it = waiting_.find(fd);
  auto connection = std::make_shared<std::unique_ptr<Connection>>(std::move(it->second.connection));
  waiting_.erase(it);
  // Removed from epoll before dispatch, so the gate gets no events for a socket a worker now
  // reads.
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  // The workers' tasks are copyable functions: the connection travels in a
  // shared box and is taken out of it on the worker.
  dispatch_([this, connection] { serve_(std::move(*connection)); });
}

void ConnectionGate::CloseWaiting(int fd, std::optional<Reason> reason) {
  auto it = waiting_.find(fd);
  if (it == waiting_.end()) return;
  if (reason) Note(*reason, it->second.address);
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  // Its `by_deadline_` entry stays and is skipped later by CloseExpired.
  waiting_.erase(it);  // closes it
}

void ConnectionGate::CloseExpired(Clock::time_point now) {
  while (!by_deadline_.empty()) {
    const auto [fd, serial] = by_deadline_.front();
    auto it = waiting_.find(fd);
    if (it == waiting_.end() || it->second.serial != serial) {
      by_deadline_.pop_front();  // handed over or closed already
      continue;
    }
    if (it->second.deadline > now) return;
    by_deadline_.pop_front();
    // A kept-alive connection with nothing more to ask just ends; one that
    // began a header and did not finish it, or a new one, was too slow.
    char byte;
    // With no bytes at all, a returned connection was only idle and is closed without a reason; a
    // new one, or any that sent part of a header, is counted as slow.
    const bool began = recv(fd, &byte, 1, MSG_PEEK) > 0;
    CloseWaiting(fd, it->second.returned && !began ? std::nullopt : std::optional(Reason::kSlowHeader));
  }
}

int ConnectionGate::MillisecondsToNextDeadline(Clock::time_point now) const {
  // CloseExpired has just left the earliest deadline still held in front.
  auto next = now + kLogEvery;
  if (accepting_paused_) next = std::min(next, resume_accepting_);
  if (!by_deadline_.empty()) {
    auto it = waiting_.find(by_deadline_.front().first);
    if (it != waiting_.end()) next = std::min(next, it->second.deadline);
  }
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
  // The +1 makes up for truncation: 2.7 ms left becomes 2, then 3, so epoll does not wake just
  // before the deadline; a deadline already past gives 1.
  return static_cast<int>(std::max<long long>(wait, 0) + 1);
}

void ConnectionGate::PauseAccepting(Clock::time_point now) {
  if (accepting_paused_) return;
  epoll_event event{};
  event.events = 0;
  event.data.fd = listening_;
  // Events of 0 keep the listening socket registered but silent until ResumeAcceptingWhenDue arms
  // it again.
  epoll_ctl(epoll_, EPOLL_CTL_MOD, listening_, &event);
  accepting_paused_ = true;
  resume_accepting_ = now + kAcceptPause;
  // errno is still the one accept4 set, since epoll_ctl only changes it on failure.
  LogEvent("connections-paused", {{"error", std::string(std::strerror(errno))}});
}

void ConnectionGate::ResumeAcceptingWhenDue(Clock::time_point now) {
  if (!accepting_paused_ || now < resume_accepting_) return;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = listening_;
  // The wait is level-triggered, so connections queued meanwhile are reported at the next
  // epoll_wait.
  epoll_ctl(epoll_, EPOLL_CTL_MOD, listening_, &event);
  accepting_paused_ = false;
}

bool ConnectionGate::CountIn(const std::string& key) {
  if (key.empty()) return true;
  hosting::MutexLock lock(&mutex_);
  // With per_address 3, a fourth connection from one key is refused until one of the three is
  // destroyed.
  std::size_t& held = per_address_[key];
  if (held >= limits_.per_address) return false;
  ++held;
  return true;
}

void ConnectionGate::CountOut(const std::string& key) {
  if (key.empty()) return;
  hosting::MutexLock lock(&mutex_);
  auto it = per_address_.find(key);
  if (it == per_address_.end()) return;
  // The entry is removed at zero, so the map holds only keys with connections alive.
  if (--it->second == 0) per_address_.erase(it);
}

void ConnectionGate::Note(Reason reason, const std::string& address) {
  const auto index = static_cast<std::size_t>(reason);
  PortalMetrics().Add(kConnectionsClosed, {{"reason", kReasonWords[index]}});
  ++closed_since_log_[index];
  last_address_[index] = address;
}

void ConnectionGate::LogClosedNow(Clock::time_point now) {
  // Between logs, counts pile up in `closed_since_log_` with the last address seen for each
  // reason.
  if (now - last_log_ < kLogEvery) return;
  last_log_ = now;
  for (std::size_t i = 0; i < 3; ++i) {
    if (closed_since_log_[i] == 0) continue;
    LogEvent("connections-closed", {{"reason", std::string(kReasonWords[i])},
                                    {"count", static_cast<long long>(closed_since_log_[i])},
                                    {"last_address", last_address_[i]}});
    closed_since_log_[i] = 0;
  }
}

}  // namespace reportserver
