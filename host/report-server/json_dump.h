// The one way the portal writes a JSON value as text, for its answers, its
// pages and the columns of its store: compact, and with bytes that are not
// UTF-8 replaced by U+FFFD rather than thrown on, so that a stray byte in a
// report's title never turns a saved run or an answer into an error.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace reportserver {

std::string DumpJson(const nlohmann::json& value);
// The same for an object whose keys keep the order they were set in (a log
// line's fields).
std::string DumpOrderedJson(const nlohmann::ordered_json& value);

}  // namespace reportserver
