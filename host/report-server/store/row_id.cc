/*
 * Draws 8 random bytes from libsodium and returns them as 16 hex characters. libsodium is
 * initialised once, on the first call; if that fails, every call throws.
 */
#include "host/report-server/store/row_id.h"

#include <sodium.h>

#include <stdexcept>

namespace reportserver::store {

std::string NewRowId() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("não foi possível iniciar o gerador de números aleatórios");
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

}  // namespace reportserver::store
