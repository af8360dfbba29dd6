/*
 * Writes every JSON answer through DumpJson with a UTF-8 JSON content type, wraps errors as
 * {"error": message}, and reads the edit lists the routes receive.
 */
#include "host/report-server/http/http_json.h"

#include "host/report-server/http/json_body.h"

namespace reportserver {

using nlohmann::json;

void SendJson(httplib::Response& res, int status, const json& value) {
  res.status = status;
  res.set_content(DumpJson(value), "application/json; charset=utf-8");
}

void SendError(httplib::Response& res, int status, const std::string& message) {
  SendJson(res, status, {{"error", message}});
}

// Each element must be an array of exactly two strings, and one bad pair refuses the whole list.
// An empty list is accepted as no edits, and order and duplicate names are kept.
std::optional<std::vector<hosting::Edit>> EditList(const json& list) {
  if (!list.is_array()) return std::nullopt;
  std::vector<hosting::Edit> edits;
  for (const json& pair : list) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return std::nullopt;
    }
    edits.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return edits;
}

std::optional<std::vector<hosting::Edit>> ParseEdits(const std::string& body, const std::string& key,
                                                     std::string& problem) {
  JsonBody read = ReadJsonBody(body);
  if (!read.ok()) {
    problem = read.problem;
    return std::nullopt;
  }
  const json& value = read.value;
  std::optional<std::vector<hosting::Edit>> edits;
  // The body must be an object whose only key is `key`, so {"params": [], "x": 1} is refused.
  // problem is set on any failure, including a body that is not JSON.
  if (value.is_object() && value.size() == 1 && value.contains(key)) edits = EditList(value.at(key));
  if (!edits) problem = "corpo inválido: use {\"" + key + "\": [[\"NOME\", \"VALOR\"], ...]}";
  return edits;
}

}  // namespace reportserver
