/*
 * Reads the compression choice from the environment and turns it into engine configuration text.
 */
#include "host/dataworks/wire_settings.h"

#include <cstdlib>

#include "host/vcl/exceptions.h"

namespace dataworks {

bool WireCompression() {
  const char* text = std::getenv("AGENCY_WIRE_COMPRESSION");
  if (text == nullptr || *text == '\0') return false;
  const std::string value = text;
  // Only exactly '0' or '1' is accepted; ' 1' or 'true' raise.
  if (value == "0") return false;
  if (value == "1") return true;
  throw vcl::Exception("AGENCY_WIRE_COMPRESSION deve ser 0 ou 1: '" + value + "'");
}

std::string WireConfig() { return WireCompression() ? "WireCompression=true" : ""; }

}  // namespace dataworks
