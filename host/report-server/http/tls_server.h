// HTTPS served by the portal itself (--tls-cert, --tls-key): OpenSSL's
// TLS, 1.2 or later, on the portal's own connections (gated_server.h), with
// a certificate that can be renewed
// without a restart. Each new connection is given the certificate and key
// last read; Reload (on SIGHUP, through HangUpThread) reads both files
// again, and keeps the pair it had when the new one does not load.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct ssl_st;
struct ssl_ctx_st;

namespace reportserver {

class TlsCertificate {
 public:
  // Reads both files; raises std::runtime_error with a one-line Portuguese
  // message when the key file may be read by anyone but its owner, or
  // when either does not load or they do not match.
  TlsCertificate(std::string cert_file, std::string key_file);
  ~TlsCertificate();

  // Reads both files again; on failure raises and keeps the pair it had.
  void Reload();

  // The TLS context every connection is made from: each gets the current
  // pair. Owned by this object.
  ::ssl_ctx_st* Context() const { return context_; }

  struct Pair;  // the certificate, its chain and the key (OpenSSL's)

 private:
  std::shared_ptr<Pair> Current() const;
  static int GiveCertificate(::ssl_st* ssl, void* self);

  std::string cert_file_;
  std::string key_file_;
  mutable std::mutex mutex_;
  std::shared_ptr<Pair> pair_;
  ::ssl_ctx_st* context_ = nullptr;
};

// Calls `on_hang_up` on a thread of its own for each SIGHUP, taken with
// sigwait. BlockHangUp() must come first in main, before any thread starts.
class HangUpThread {
 public:
  explicit HangUpThread(std::function<void()> on_hang_up);
  ~HangUpThread();
  HangUpThread(const HangUpThread&) = delete;
  HangUpThread& operator=(const HangUpThread&) = delete;

 private:
  std::function<void()> on_hang_up_;
  std::atomic<bool> closing_{false};
  std::thread thread_;
};

void BlockHangUp();

}  // namespace reportserver
