/*
 * Loads a certificate, its chain and a private key with OpenSSL and hands them to each TLS
 * handshake through a certificate callback on one server context. Reload swaps in a freshly read
 * pair under a mutex while handshakes keep their own references to the old one. HangUpThread waits
 * for SIGHUP on its own thread and calls the given function, such as a reload. The callback
 * receives this object's address, so the object must outlive the handshakes made from its context.
 */
#include "host/report-server/http/tls_server.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/stat.h>

#include <ctime>
#include <stdexcept>

#include "host/report-server/ops/log.h"

namespace reportserver {

struct TlsCertificate::Pair {
  X509* cert = nullptr;
  STACK_OF(X509)* chain = nullptr;  // the certificates after the first in the file
  EVP_PKEY* key = nullptr;
  ~Pair() {
    X509_free(cert);
    sk_X509_pop_free(chain, X509_free);
    EVP_PKEY_free(key);
  }
};

namespace {

std::string OpenSslError() {
  // Takes the earliest queued error and clears the rest, so later checks do not see stale errors;
  // when nothing was queued a fixed message is returned.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "formato não reconhecido";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

void CheckKeyFile(const std::string& key_file) {
  struct stat info;
  if (stat(key_file.c_str(), &info) != 0) throw std::runtime_error("--tls-key: não foi possível ler " + key_file);
  // Any group or other permission bit fails, so 0640 is refused and 0600 passes; the check runs
  // before either file is read.
  if (info.st_mode & (S_IRWXG | S_IRWXO)) {
    throw std::runtime_error("--tls-key: " + key_file +
                             " pode ser lido por outras contas além da dona; use chmod 600");
  }
}

// Reads the certificate file (the certificate, then its chain) and the key.
std::shared_ptr<TlsCertificate::Pair> ReadPair(const std::string& cert_file, const std::string& key_file) {
  CheckKeyFile(key_file);
  auto pair = std::make_shared<TlsCertificate::Pair>();
  std::unique_ptr<BIO, decltype(&BIO_free)> certs(BIO_new_file(cert_file.c_str(), "r"), BIO_free);
  if (!certs) throw std::runtime_error("--tls-cert: não foi possível ler " + cert_file);
  pair->cert = PEM_read_bio_X509(certs.get(), nullptr, nullptr, nullptr);
  if (!pair->cert) throw std::runtime_error("--tls-cert: " + cert_file + ": " + OpenSslError());
  pair->chain = sk_X509_new_null();
  while (X509* next = PEM_read_bio_X509(certs.get(), nullptr, nullptr, nullptr)) sk_X509_push(pair->chain, next);
  ERR_clear_error();  // the end of the file reads as an error
  std::unique_ptr<BIO, decltype(&BIO_free)> key(BIO_new_file(key_file.c_str(), "r"), BIO_free);
  if (!key) throw std::runtime_error("--tls-key: não foi possível ler " + key_file);
  pair->key = PEM_read_bio_PrivateKey(key.get(), nullptr, nullptr, nullptr);
  if (!pair->key) throw std::runtime_error("--tls-key: " + key_file + ": " + OpenSslError());
  // A certificate and key that each load but do not belong together are refused here rather than
  // at the first handshake.
  if (X509_check_private_key(pair->cert, pair->key) != 1) {
    ERR_clear_error();
    throw std::runtime_error("--tls-key: a chave não corresponde ao certificado de --tls-cert");
  }
  return pair;
}

}  // namespace

TlsCertificate::TlsCertificate(std::string cert_file, std::string key_file)
    : cert_file_(std::move(cert_file)), key_file_(std::move(key_file)) {
  pair_ = ReadPair(cert_file_, key_file_);
  context_ = SSL_CTX_new(TLS_server_method());
  if (!context_) throw std::runtime_error("não foi possível preparar o TLS: " + OpenSslError());
  SSL_CTX_set_options(context_, SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
  SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
  // A write may take part of what it is given and go on with the same bytes
  // from another place: what a non-blocking socket needs.
  SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // Each handshake calls GiveCertificate with this object, which picks up whatever pair is current
  // at that moment.
  SSL_CTX_set_cert_cb(context_, &TlsCertificate::GiveCertificate, this);
}

TlsCertificate::~TlsCertificate() { SSL_CTX_free(context_); }

void TlsCertificate::Reload() {
  // The files are read outside the lock, so handshakes are not held up, and a throw leaves pair_
  // untouched.
  auto pair = ReadPair(cert_file_, key_file_);
  std::lock_guard<std::mutex> lock(mutex_);
  pair_ = std::move(pair);
}

std::shared_ptr<TlsCertificate::Pair> TlsCertificate::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pair_;
}

int TlsCertificate::GiveCertificate(SSL* ssl, void* self) {
  // Current returns a copy of the shared_ptr, so the pair stays alive through this call even if
  // Reload replaces it meanwhile; returning 0 fails the handshake.
  auto pair = static_cast<TlsCertificate*>(self)->Current();
  // The connection takes its own references: a reload does not pull them away.
  return SSL_use_cert_and_key(ssl, pair->cert, pair->key, pair->chain, 1) == 1 ? 1 : 0;
}

void BlockHangUp() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGHUP);
  // Threads started after this inherit the blocked mask, so SIGHUP stays pending until
  // sigtimedwait collects it instead of reaching a default handler.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

HangUpThread::HangUpThread(std::function<void()> on_hang_up) : on_hang_up_(std::move(on_hang_up)) {
  thread_ = std::thread([this] {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGHUP);
    // The 200 ms timeout is how often closing_ is looked at, so the destructor waits at most about
    // that long for the join.
    const timespec pause{0, 200 * 1000 * 1000};
    while (!closing_) {
      if (sigtimedwait(&signals, nullptr, &pause) == SIGHUP) on_hang_up_();
    }
  });
}

HangUpThread::~HangUpThread() {
  closing_ = true;
  thread_.join();
}

}  // namespace reportserver
