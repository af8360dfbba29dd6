// The JSON side of the portal's HTTP answers and request bodies, shared by
// every group of routes: one way to write a JSON answer or an error, and one
// reading of the [["NAME", "VALUE"], ...] lists that forms, checks and runs
// receive.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/hosting/form.h"
#include "host/report-server/json_dump.h"

namespace reportserver {

void SendJson(httplib::Response& res, int status, const nlohmann::json& value);
// {"error": message} with `status`.
void SendError(httplib::Response& res, int status, const std::string& message);

// The list under `key` of a body that is exactly {key: [["NAME", "VALUE"], ...]};
// nothing, with `problem` saying why in Portuguese, when the body is anything
// else.
std::optional<std::vector<hosting::Edit>> ParseEdits(const std::string& body, const std::string& key,
                                                     std::string& problem);
// A [["NAME", "VALUE"], ...] list already read, or nothing when `list` is not one.
std::optional<std::vector<hosting::Edit>> EditList(const nlohmann::json& list);

}  // namespace reportserver
