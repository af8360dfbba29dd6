/*
 * Sets the password rules and hashes and checks passwords with libsodium's crypto_pwhash_str.
 * Every hash and every check first takes one of kConcurrentHashes shared semaphore slots, so extra
 * callers block until a slot frees. CheckAgainstNothing runs a real check against a decoy hash
 * made once from a random secret.
 */
#include "host/report-server/auth/password.h"

#include <sodium.h>

#include <semaphore>
#include <stdexcept>

#include "host/report-server/auth/secret.h"
#include "host/vcl/strings.h"

namespace reportserver::auth {

namespace {

std::counting_semaphore<kConcurrentHashes>& HashSlots() {
  // A function-local static is built once on first use, and that build is thread-safe; hashing and
  // checking share the same slots.
  static std::counting_semaphore<kConcurrentHashes> slots(kConcurrentHashes);
  return slots;
}

// Blocks in its constructor until a slot is free and returns the slot in its destructor, even on
// an exception. It cannot be copied, so each acquire is released exactly once.
class HashSlot {
 public:
  HashSlot() { HashSlots().acquire(); }
  ~HashSlot() { HashSlots().release(); }
  HashSlot(const HashSlot&) = delete;
  HashSlot& operator=(const HashSlot&) = delete;
};

}  // namespace

std::string PasswordProblem(const std::string& password) {
  // Length is counted in UTF-8 characters, so nine "á" (eighteen bytes) are still too short.
  if (vcl::Utf8Length(password) < kMinPasswordLength) {
    return "a senha deve ter ao menos " + std::to_string(kMinPasswordLength) + " caracteres";
  }
  // The upper bound is in bytes, checked after the length: 2000 ASCII letters are refused here.
  if (password.size() > 1024) return "a senha deve ter no máximo 1024 bytes";
  return "";
}

std::string HashPassword(const std::string& password) {
  InitCrypto();
  char hash[crypto_pwhash_STRBYTES];
  HashSlot slot;
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("memória insuficiente para calcular o resumo da senha");
  }
  // The buffer holds a NUL-terminated string, and the std::string takes the text up to that
  // terminator.
  return hash;
}

bool CheckPassword(const std::string& password, const std::string& hash) {
  InitCrypto();
  // A stored hash plus its terminator fits in crypto_pwhash_STRBYTES, so an empty or longer text
  // is refused without waiting for a slot.
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  HashSlot slot;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void CheckAgainstNothing(const std::string& password) {
  // The decoy is built on the first call from a random secret, so that first call pays for two
  // hashes. The result of the check is ignored.
  static const std::string decoy = HashPassword(RandomSecret());
  CheckPassword(password, decoy);
}

}  // namespace reportserver::auth
