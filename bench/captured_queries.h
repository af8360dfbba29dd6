// Reading the queries the capture library logged (one JSON object a line,
// {"sql": ..., "values": [{"int": 1}, {"text": "a"}, {"null": true}, ...]}),
// each value converted by the reader's own function.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

template <class Value>
struct CapturedQuery {
  std::string sql;
  std::vector<Value> values;
};

template <class Value, class Convert>
std::vector<CapturedQuery<Value>> ReadCapturedQueries(const std::string& path, Convert convert) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<CapturedQuery<Value>> queries;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const nlohmann::json j = nlohmann::json::parse(line);
    CapturedQuery<Value> q{j["sql"].get<std::string>(), {}};
    for (const auto& v : j["values"]) q.values.push_back(convert(v));
    queries.push_back(std::move(q));
  }
  return queries;
}
