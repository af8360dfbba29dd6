// How every JSON request body of the portal is read: bytes that are not UTF-8,
// text that is not JSON, and arrays or objects nested deeper than any body of
// the API needs are refused with a message, never thrown on. The reading
// itself does not recurse, so a body of a million '[' costs time in proportion
// to its size and never the worker's stack; its size is bounded before this
// by the server's body limit.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace reportserver {

// The deepest nesting a body may have: {"params": [["NAME", "VALUE"]]} is 3.
constexpr int kMostJsonDepth = 8;

struct JsonBody {
  nlohmann::json value;  // null when refused
  std::string problem;   // why it was refused, in Portuguese; empty when read

  bool ok() const { return problem.empty(); }
};

JsonBody ReadJsonBody(std::string_view body);

}  // namespace reportserver
