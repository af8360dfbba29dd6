// Random secrets (session ids, API keys, run ids) from libsodium's generator,
// and the digest kept in their place: an unkeyed BLAKE2b of the secret
// (crypto_generichash), enough for a random 32-byte value, which no one can
// guess and so needs no slow hash.
#pragma once

#include <string>

namespace reportserver::auth {

// Initialises libsodium once; raises std::runtime_error when it cannot.
void InitCrypto();

// `bytes` random bytes as lower-case hex.
std::string RandomSecret(size_t bytes = 32);

// The hex BLAKE2b-256 digest of `secret`.
std::string SecretDigest(const std::string& secret);

// Compares in time independent of where they differ.
bool SameSecret(const std::string& a, const std::string& b);

}  // namespace reportserver::auth
