// One client's connection to the portal, as the HTTP library reads and
// writes it: the socket (never blocking), its TLS session when the portal
// serves TLS itself, and the bytes read past the request being served.
//
// Every wait has a bound. A request's header must come whole by the
// deadline StartRequest sets, and its body within kBodyWait after that;
// each wait for a byte lasts at most `read_timeout`, each wait for room to
// write at most `write_timeout`. A read past a bound fails, and the library
// then drops the connection. Destroying the object closes the connection.
#pragma once

#include <openssl/ssl.h>

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>

namespace reportserver {

class Connection : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  struct Timeouts {
    std::chrono::milliseconds read{3000};
    std::chrono::milliseconds write{5000};
  };
  // How long a request's body may take to come whole, after its header.
  static constexpr std::chrono::seconds kBodyWait{60};

  // Takes `fd` (a connected, non-blocking socket) and closes it when
  // destroyed, then calls `on_close` (may be empty).
  Connection(int fd, Timeouts timeouts, std::function<void()> on_close);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The TLS handshake with `context`, done by `deadline`; false when it
  // failed or timed out.
  bool AcceptTls(SSL_CTX* context, Clock::time_point deadline);
  ::SSL* Tls() const { return ssl_; }

  // A new request starts: its header must be whole by `header_deadline`.
  void StartRequest(Clock::time_point header_deadline);
  // Counts a request on this connection; how many so far, this one included.
  int CountRequest() { return ++requests_; }
  // Whether bytes of a next request were read already (here or in TLS).
  bool HasBuffered() const;

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  enum class Wait { kRead, kWrite };
  // Waits until the socket can be read or written, at most `most` and
  // never past `deadline`; WaitFor bounds it by the request's deadline.
  bool WaitUntil(Wait wait, std::chrono::milliseconds most, Clock::time_point deadline) const;
  bool WaitFor(Wait wait, std::chrono::milliseconds most) const { return WaitUntil(wait, most, deadline_); }
  ssize_t Fill();
  void Take(const char* bytes, size_t count);

  const int fd_;
  const Timeouts timeouts_;
  std::function<void()> on_close_;
  ::SSL* ssl_ = nullptr;
  std::string buffer_;  // bytes read; those from `taken_` on are not yet taken
  size_t taken_ = 0;
  Clock::time_point deadline_ = Clock::time_point::max();
  int requests_ = 0;
  bool in_header_ = false;
  int blank_line_matched_ = 0;  // of "\r\n\r\n", in the header's bytes taken
};

}  // namespace reportserver
