/*
 * Both functions share one template that calls dump with no indentation, keeps non-ASCII as raw
 * UTF-8, and replaces invalid bytes.
 */
#include "host/report-server/json_dump.h"

namespace reportserver {

namespace {

template <typename Json>
std::string Dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string DumpJson(const nlohmann::json& value) { return Dump(value); }

std::string DumpOrderedJson(const nlohmann::ordered_json& value) { return Dump(value); }

}  // namespace reportserver
