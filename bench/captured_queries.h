// The queries a report ran, as the capture library (capture.cc) writes them:
// one JSON object a line with the query's "sql" and its "values", each value
// an object naming its type ({"int": 1}, {"text": "x"}, {"null": true}, ...).
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/vcl/variant.h"

namespace bench {

template <class Value>
struct CapturedQueryOf {
  std::string sql;
  std::vector<Value> values;
};

// Every query of the capture file PATH, in the order they ran, each value
// converted by CONVERT from its JSON object; throws std::runtime_error when
// the file cannot be read or a line is not a query.
template <class Value, class Convert>
std::vector<CapturedQueryOf<Value>> ReadCapturedQueriesAs(const std::string& path,
                                                          Convert convert) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<CapturedQueryOf<Value>> queries;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    try {
      const nlohmann::json j = nlohmann::json::parse(line);
      CapturedQueryOf<Value> q{j.at("sql").get<std::string>(), {}};
      for (const auto& v : j.at("values")) q.values.push_back(convert(v));
      queries.push_back(std::move(q));
    } catch (const nlohmann::json::exception& e) {
      throw std::runtime_error(path + ": not a captured query: " + e.what());
    }
  }
  return queries;
}

// The data layer's form: values as runtime variants.
using CapturedQuery = CapturedQueryOf<vcl::Variant>;
std::vector<CapturedQuery> ReadCapturedQueries(const std::string& path);

}  // namespace bench
