/*
 * Presents one accepted socket, plain or TLS, as a byte stream for the HTTP server. Reads go
 * through an internal buffer, and the bytes handed out are scanned for the blank line ending the
 * request header. At that point the request's deadline moves from the header bound to a body
 * bound. The expected order is construction, then AcceptTls for TLS, then StartRequest before each
 * request, then reads and writes. Writes are bounded by each wait rather than by the deadline.
 * Destruction shuts the session and socket down, then calls on_close.
 */
#include "host/report-server/http/connection.h"

#include <netdb.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace reportserver {

namespace {

// Each Fill reads at most this many bytes into a stack chunk.
constexpr size_t kReadChunk = 16 * 1024;

// On any failure `ip` and `port` are left as they were.
void AddressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int got = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                       : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0) return;
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(service);
  }
}

}  // namespace

Connection::Connection(int fd, Timeouts timeouts, std::function<void()> on_close)
    : fd_(fd), timeouts_(timeouts), on_close_(std::move(on_close)) {}

Connection::~Connection() {
  // The TLS session goes before the socket is closed, and on_close runs only after the descriptor
  // is gone.
  if (ssl_) {
    SSL_shutdown(ssl_);  // the close notice, if the socket takes it now
    SSL_free(ssl_);
  }
  ::shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
  if (on_close_) on_close_();
}

bool Connection::AcceptTls(SSL_CTX* context, Clock::time_point deadline) {
  ssl_ = SSL_new(context);
  if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) return false;
  // The handshake runs under `deadline`; afterwards deadline_ goes back to max, leaving the next
  // bound to StartRequest.
  deadline_ = deadline;
  for (;;) {
    ERR_clear_error();
    const int done = SSL_accept(ssl_);
    if (done == 1) break;
    // OpenSSL asks to wait for either direction; after the wait SSL_accept is retried, and any
    // other error ends the handshake.
    const int error = SSL_get_error(ssl_, done);
    if (error == SSL_ERROR_WANT_READ) {
      if (!WaitFor(Wait::kRead, timeouts_.read)) return false;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(Wait::kWrite, timeouts_.write)) return false;
    } else {
      ERR_clear_error();
      SSL_free(ssl_);  // no close notice for a handshake that never was
      ssl_ = nullptr;
      return false;
    }
  }
  deadline_ = Clock::time_point::max();
  return true;
}

void Connection::StartRequest(Clock::time_point header_deadline) {
  deadline_ = header_deadline;
  in_header_ = true;
  // Resetting the match count keeps a partial blank line from an earlier request from counting
  // toward this one.
  blank_line_matched_ = 0;
}

// SSL_pending counts decrypted bytes held inside OpenSSL, which a poll on the descriptor cannot
// see.
bool Connection::HasBuffered() const { return taken_ < buffer_.size() || (ssl_ && SSL_pending(ssl_) > 0); }

bool Connection::WaitUntil(Wait wait, std::chrono::milliseconds most, Clock::time_point deadline) const {
  const auto now = Clock::now();
  if (now >= deadline) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
  // For example, with most = 5000 ms and 2000 ms left before the deadline, the poll waits 2000 ms.
  const auto bound = std::min(most, left);
  pollfd watched{fd_, static_cast<short>(wait == Wait::kRead ? POLLIN : POLLOUT), 0};
  int ready;
  do {
    ready = ::poll(&watched, 1, static_cast<int>(bound.count()));
  } while (ready < 0 && errno == EINTR);
  // A poll that times out returns 0, which reads as not ready.
  return ready > 0;
}

bool Connection::is_readable() const {
  return HasBuffered() || WaitFor(Wait::kRead, timeouts_.read);
}

bool Connection::is_writable() const {
  // Writable, and not closed by the client: a closed socket reads as
  // readable with nothing to read.
  pollfd watched{fd_, POLLOUT | POLLIN, 0};
  // A zero timeout makes this poll a snapshot of the socket's state.
  if (::poll(&watched, 1, 0) < 0) return false;
  if (watched.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
  if (watched.revents & POLLIN) {
    char byte;
    // A peek that returns 0 means an orderly close, and nothing is consumed from the stream.
    if (::recv(fd_, &byte, 1, MSG_PEEK) == 0) return false;
  }
  if (watched.revents & POLLOUT) return true;
  // If not yet writable, it waits up to the write timeout with no deadline.
  return WaitUntil(Wait::kWrite, timeouts_.write, Clock::time_point::max());
}

// Reads what has come into the buffer; the count, 0 at the end, -1 on an
// error or a bound passed.
ssize_t Connection::Fill() {
  char chunk[kReadChunk];
  for (;;) {
    ssize_t got;
    if (ssl_) {
      ERR_clear_error();
      const int n = SSL_read(ssl_, chunk, sizeof chunk);
      if (n > 0) {
        got = n;
      } else {
        const int error = SSL_get_error(ssl_, n);
        // ZERO_RETURN is the peer's close notice, reported as the end of the stream.
        if (error == SSL_ERROR_ZERO_RETURN) return 0;
        if (error == SSL_ERROR_WANT_READ && WaitFor(Wait::kRead, timeouts_.read)) continue;
        if (error == SSL_ERROR_WANT_WRITE && WaitFor(Wait::kWrite, timeouts_.write)) continue;
        ERR_clear_error();
        return -1;
      }
    } else {
      got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (WaitFor(Wait::kRead, timeouts_.read)) continue;
        return -1;
      }
      // 0 is the peer's close; a negative value is any other error, left in errno.
      if (got <= 0) return got;
    }
    // read empties the buffer before calling Fill, so the buffer then holds only this chunk.
    buffer_.append(chunk, static_cast<size_t>(got));
    return got;
  }
}

void Connection::Take(const char* bytes, size_t count) {
  if (!in_header_) return;
  static const char kBlankLine[] = "\r\n\r\n";
  for (size_t i = 0; i < count && in_header_; ++i) {
    // Matching "\r\r\n\r\n" runs 1, then restarts at 1 because that '\r' may start a new blank
    // line, then 2, 3, 4 ends the header.
    if (bytes[i] == kBlankLine[blank_line_matched_]) {
      ++blank_line_matched_;
    } else {
      blank_line_matched_ = bytes[i] == '\r' ? 1 : 0;
    }
    if (blank_line_matched_ == 4) {
      in_header_ = false;
      // Once the header ends, the body gets kBodyWait from now rather than the header deadline.
      deadline_ = Clock::now() + kBodyWait;
    }
  }
}

ssize_t Connection::read(char* ptr, size_t size) {
  // The buffer is refilled only once all of it has been handed out, so buffered bytes are returned
  // without waiting.
  if (taken_ == buffer_.size()) {
    buffer_.clear();
    taken_ = 0;
    const ssize_t got = Fill();
    if (got <= 0) return got;
  }
  const size_t count = std::min(size, buffer_.size() - taken_);
  std::copy_n(buffer_.data() + taken_, count, ptr);
  taken_ += count;
  // Only the bytes handed out are scanned, so the header's end is found exactly where the server
  // reads it.
  Take(ptr, count);
  return static_cast<ssize_t>(count);
}

ssize_t Connection::write(const char* ptr, size_t size) {
  // SSL_write takes an int, so one call writes at most INT_MAX bytes and may return fewer than
  // `size`.
  const size_t most = std::min<size_t>(size, INT_MAX);
  // An answer is bounded by each wait alone, not by the request's deadline.
  const auto no_deadline = Clock::time_point::max();
  for (;;) {
    if (ssl_) {
      ERR_clear_error();
      const int n = SSL_write(ssl_, ptr, static_cast<int>(most));
      if (n > 0) return n;
      const int error = SSL_get_error(ssl_, n);
      if (error == SSL_ERROR_WANT_WRITE && WaitUntil(Wait::kWrite, timeouts_.write, no_deadline)) continue;
      // A TLS write can need the peer's data first; that wait is still bounded by the write
      // timeout.
      if (error == SSL_ERROR_WANT_READ && WaitUntil(Wait::kRead, timeouts_.write, no_deadline)) continue;
      ERR_clear_error();
      return -1;
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
    const ssize_t n = ::send(fd_, ptr, most, MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntil(Wait::kWrite, timeouts_.write, no_deadline)) continue;
    return -1;
  }
}

void Connection::get_remote_ip_and_port(std::string& ip, int& port) const { AddressOf(fd_, true, ip, port); }

void Connection::get_local_ip_and_port(std::string& ip, int& port) const { AddressOf(fd_, false, ip, port); }

}  // namespace reportserver
