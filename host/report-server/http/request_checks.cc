/*
 * Checks that a request's decoded path and parameters are valid UTF-8, and caps the length of the
 * id that follows a known collection prefix. MalformedRequest tries the path, then the fields,
 * then the id, and returns the first problem's Portuguese text.
 */
#include "host/report-server/http/request_checks.h"

#include "host/vcl/strings.h"

namespace reportserver {

namespace {

// The id after one of the paths that name one, or "" when the path names none.
std::string NamedId(const std::string& path) {
  // The prefixes are tried in order and the first match decides: "/api/runs/abc/output.pdf" gives
  // "abc", and a path with no later slash gives its whole remainder.
  for (const char* prefix : {"/api/runs/", "/runs/", "/api/schedules/", "/api/keys/", "/api/favourites/"}) {
    const std::string start = prefix;
    if (path.rfind(start, 0) != 0) continue;
    const size_t end = path.find('/', start.size());
    return path.substr(start.size(), end == std::string::npos ? std::string::npos : end - start.size());
  }
  return "";
}

}  // namespace

std::optional<std::string> MalformedFields(const httplib::Request& req) {
  for (const auto& [name, value] : req.params) {
    if (!vcl::IsValidUtf8(name) || !vcl::IsValidUtf8(value)) {
      // The name is repaired with ToValidUtf8 before it goes into the message, so the refusal text
      // is itself valid UTF-8.
      return "pedido inválido: o parâmetro '" + vcl::ToValidUtf8(name) + "' não é UTF-8 válido";
    }
  }
  return std::nullopt;
}

std::optional<std::string> MalformedRequest(const httplib::Request& req) {
  if (!vcl::IsValidUtf8(req.path)) return "endereço inválido: o caminho não é UTF-8 válido";
  if (auto problem = MalformedFields(req)) return problem;
  // A path under no listed prefix gives "", of length 0, so only a named id can fail this check.
  if (NamedId(req.path).size() > kMostIdLength) {
    return "identificador inválido: mais de " + std::to_string(kMostIdLength) + " caracteres";
  }
  return std::nullopt;
}

}  // namespace reportserver
