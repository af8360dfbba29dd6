// Account passwords: Argon2id hashes from libsodium (crypto_pwhash_str with
// its interactive limits, 64 MiB each), checked in constant time. Each hash
// takes a lot of memory, so at most kConcurrentHashes are computed at once;
// the others wait their turn.
#pragma once

#include <string>

namespace reportserver::auth {

constexpr size_t kMinPasswordLength = 10;
constexpr int kConcurrentHashes = 2;

// Why the password cannot be used (in Portuguese), or "" when it can.
std::string PasswordProblem(const std::string& password);

// The hash to keep. Raises std::runtime_error when memory runs out.
std::string HashPassword(const std::string& password);

// Whether `password` matches `hash`. A malformed hash matches nothing.
bool CheckPassword(const std::string& password, const std::string& hash);

// Takes as long as a check against a real hash: an unknown account answers
// no faster than a known one.
void CheckAgainstNothing(const std::string& password);

}  // namespace reportserver::auth
