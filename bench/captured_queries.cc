#include "bench/captured_queries.h"

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace bench {

namespace {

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
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<CapturedQuery> queries;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    try {
      nlohmann::json j = nlohmann::json::parse(line);
      CapturedQuery q{j.at("sql").get<std::string>(), {}};
      for (const auto& v : j.at("values")) q.values.push_back(ValueFromJson(v));
      queries.push_back(std::move(q));
    } catch (const nlohmann::json::exception& e) {
      throw std::runtime_error(path + ": not a captured query: " + e.what());
    }
  }
  return queries;
}

}  // namespace bench
