/*
 * Reads a capture file into queries whose values are runtime variants, turning each JSON value
 * object into the variant of the type it names.
 */
#include "bench/captured_queries.h"

namespace bench {

namespace {

// The keys are tried in this order; an object with none of them, such as {"null": true}, becomes
// Null.
vcl::Variant ValueFromJson(const nlohmann::json& j) {
  if (j.contains("int")) return vcl::Variant(std::in_place_type<int64_t>, j["int"].get<int64_t>());
  if (j.contains("float")) return vcl::Variant(j["float"].get<double>());
  if (j.contains("datetime")) return vcl::Variant(vcl::DateTimeValue{j["datetime"].get<double>()});
  if (j.contains("text")) return vcl::Variant(j["text"].get<std::string>());
  if (j.contains("bool")) return vcl::Variant(j["bool"].get<bool>());
  return vcl::Variant(vcl::Null{});
}

}  // namespace

std::vector<CapturedQuery> ReadCapturedQueries(const std::string& path) {
  return ReadCapturedQueriesAs<vcl::Variant>(path, ValueFromJson);
}

}  // namespace bench
