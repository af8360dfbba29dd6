/*
 * Starts libsodium once and builds on it to make random hex secrets, unkeyed BLAKE2b hex digests
 * and length-checked constant-time comparisons. Each public function except SameSecret calls
 * InitCrypto first.
 */
#include "host/report-server/auth/secret.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace reportserver::auth {

namespace {

std::string Hex(const unsigned char* bytes, size_t size) {
  // sodium_bin2hex writes a NUL terminator, so one extra byte is reserved and pop_back removes it.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

}  // namespace

void InitCrypto() {
  // The static runs sodium_init only once, even across threads. A failure is remembered, so every
  // later call throws.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("não foi possível iniciar a biblioteca de criptografia");
}

std::string RandomSecret(size_t bytes) {
  InitCrypto();
  std::vector<unsigned char> buffer(bytes);
  randombytes_buf(buffer.data(), buffer.size());
  std::string hex = Hex(buffer.data(), buffer.size());
  // The raw bytes are wiped once encoded; only the hex copy leaves.
  sodium_memzero(buffer.data(), buffer.size());
  return hex;
}

std::string SecretDigest(const std::string& secret) {
  InitCrypto();
  unsigned char digest[crypto_generichash_BYTES];
  // A null key of length 0 makes the hash unkeyed.
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(secret.data()),
                     secret.size(), nullptr, 0);
  return Hex(digest, sizeof digest);
}

bool SameSecret(const std::string& a, const std::string& b) {
  // The size test comes first, so only equal-length secrets reach the constant-time comparison.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace reportserver::auth
