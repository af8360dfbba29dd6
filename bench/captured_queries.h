// The queries a report ran, as the capture library (capture.cc) writes them:
// one JSON object a line with the query's "sql" and its "values", each value
// an object naming its type ({"int": 1}, {"text": "x"}, {"null": true}, ...).
#pragma once

#include <string>
#include <vector>

#include "host/vcl/variant.h"

namespace bench {

struct CapturedQuery {
  std::string sql;
  vcl::VariantArray values;
};

// Every query of the capture file PATH, in the order they ran; throws
// std::runtime_error when the file cannot be read or a line is not a query.
std::vector<CapturedQuery> ReadCapturedQueries(const std::string& path);

}  // namespace bench
