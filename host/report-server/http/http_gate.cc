/*
 * Decides who a request acts as and whether it may reach its route, and serves the sign-in, key
 * and audit routes. Refuse runs for every request in a fixed order: first the Host check (421),
 * then the public paths, then CallerOf, answering 401 under /api/ and 303 to /login elsewhere.
 * CallerOf prefers a Bearer key over the session cookie, falls back to the open-mode caller only
 * when no key was sent, and records user and role on the current request. Trusted proxies live in
 * one process-wide ProxyTrust set by TrustProxies; ClientAddress and the cookie's Secure flag both
 * read it.
 */
#include "host/report-server/http/http_gate.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "host/report-server/ops/portal_metrics.h"
#include "host/report-server/http/request_context.h"
#include "host/report-server/http/http_json.h"
#include "host/report-server/http/json_body.h"
#include "host/report-server/http/pages/pages.h"
#include "host/report-server/http/request_checks.h"
#include "host/report-server/store/times.h"

namespace reportserver::auth {

namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

// The one cookie name, read by CallerOf and written by SessionCookie.
constexpr char kCookie[] = "portal_session";

void SendPage(Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_content(html, "text/html; charset=utf-8");
}

// Splits the Cookie header on ';', drops each pair's leading spaces and returns the value of the
// first pair whose name matches exactly. 'a=1; portal_session=xyz' gives 'xyz'; 'portal_session2='
// does not match, since '=' is part of the prefix. The result is empty when absent, and trailing
// spaces before ';' are kept.
std::string CookieValue(const Request& req, const std::string& name) {
  const std::string cookies = req.get_header_value("Cookie");
  size_t pos = 0;
  while (pos < cookies.size()) {
    size_t end = cookies.find(';', pos);
    if (end == std::string::npos) end = cookies.size();
    std::string pair = cookies.substr(pos, end - pos);
    const size_t first = pair.find_first_not_of(' ');
    pair = first == std::string::npos ? "" : pair.substr(first);
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    pos = end + 1;
  }
  return "";
}

// Only the exact 'Bearer ' prefix counts; the key is everything after its 7 characters, untrimmed.
// Any other scheme gives empty, which CallerOf treats as no key.
std::string BearerKey(const Request& req) {
  const std::string header = req.get_header_value("Authorization");
  return header.rfind("Bearer ", 0) == 0 ? header.substr(7) : "";
}

// A function-local static, default-constructed, so it exists before first use and trusts no proxy
// until TrustProxies replaces it.
ProxyTrust& TrustedProxies() {
  static ProxyTrust trust;
  return trust;
}

// Every X-Forwarded-For header line in order, so a request that carries the header twice hands
// both to ClientOf.
std::vector<std::string> ForwardedFor(const Request& req) {
  std::vector<std::string> lines;
  const size_t count = req.get_header_value_count("X-Forwarded-For");
  for (size_t i = 0; i < count; ++i) lines.push_back(req.get_header_value("X-Forwarded-For", i));
  return lines;
}

// The sign-in's outcome, for the metrics and the request's log line.
void NoteSignIn(const SignInResult& result) {
  // Only throttled and refused sign-ins are counted; a success instead names the user on the
  // request's log line.
  switch (result.outcome) {
    case SignInResult::Outcome::kSignedIn: CurrentRequest().user = result.caller.user; break;
    case SignInResult::Outcome::kThrottled: PortalMetrics().Add(kSignInsThrottled, {}); break;
    case SignInResult::Outcome::kRefused: PortalMetrics().Add(kSignInsFailed, {}); break;
  }
}

// The longest name an account may have: a longer one is a malformed sign-in,
// not a guess worth checking.
constexpr size_t kMostUserName = 64;
// The message states the 64 of kMostUserName by hand, so the two change together.
const char kLongUserName[] = "usuário inválido: no máximo 64 caracteres";

json CallerJson(const Caller& caller) {
  return {{"user", caller.user}, {"role", store::RoleName(caller.role)}, {"offices", caller.offices}};
}

json AuditJson(const store::AuditEntry& entry) {
  return {{"at", store::IsoTime(entry.at_ms)}, {"user", entry.user},     {"address", entry.address},
          {"action", entry.action},             {"target", entry.target}, {"outcome", entry.outcome}};
}

// The `limit` of an audit request: a whole number from 1 on, or nothing.
std::optional<size_t> AuditLimit(const std::string& text) {
  // At most nine digits, so stoul cannot overflow. '25' gives 25, while '', '-1', '1e3' and
  // '1234567890' give nothing, and '0' is refused below.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const size_t limit = std::stoul(text);
  if (limit == 0) return std::nullopt;
  return limit;
}

}  // namespace

void TrustProxies(ProxyTrust trust) { TrustedProxies() = std::move(trust); }

std::string ClientAddress(const Request& req) {
  // The peer's address and every forwarded line go to the trust rules, which pick the client.
  const std::string client = TrustedProxies().ClientOf(req.remote_addr, ForwardedFor(req));
  // An address, never whatever text a header held.
  return client.size() <= 64 ? client : req.remote_addr;
}

// /static/ is open to any method, and the operator paths only to GET and HEAD. /login is open to
// GET, POST and HEAD, and /api/session only to POST, so GET or DELETE of it must pass CallerOf.
bool IsPublicPath(const std::string& method, const std::string& path) {
  if (path.rfind("/static/", 0) == 0) return true;
  // The operator's tools: /metrics makes its own check.
  if (path == "/healthz" || path == "/readyz" || path == "/metrics") return method == "GET" || method == "HEAD";
  if (path == "/login") return method == "GET" || method == "POST" || method == "HEAD";
  return path == "/api/session" && method == "POST";
}

HttpGate::HttpGate(Access& access, HostCheck hosts, bool secure_cookie)
    : access_(access), hosts_(std::move(hosts)), secure_cookie_(secure_cookie) {}

std::optional<Caller> HttpGate::CallerOf(const Request& req) {
  const std::string key = BearerKey(req);
  std::optional<Caller> caller;
  const std::string session = CookieValue(req, kCookie);
  // A key, when sent, decides alone, whatever the cookie holds.
  if (!key.empty()) {
    caller = access_.FromKey(key);  // a wrong key is not made good by a cookie
  } else if (!session.empty()) {
    caller = access_.FromSession(session);
  }
  // Open mode is tried only when no key was sent, so a wrong key is refused rather than becoming
  // the open-mode caller; a missing or failed session may fall to it.
  if (!caller && key.empty()) caller = access_.OpenModeCaller();
  // Each call sets the request's user and role for its log line; routes that call CallerOf again
  // after Refuse set the same values again.
  if (caller) {
    CurrentRequest().user = caller->user;
    CurrentRequest().role = store::RoleName(caller->role);
  }
  return caller;
}

bool HttpGate::Refuse(const Request& req, Response& res) {
  // Host is checked before anything, public paths included, so a wrong Host gets 421 even on
  // /login; the header's text is echoed in the error.
  if (!hosts_.Allows(req.get_header_value("Host"), req.local_addr)) {
    SendError(res, 421, "este portal não atende pelo nome '" + req.get_header_value("Host") + "'");
    return true;
  }
  if (IsPublicPath(req.method, req.path)) return false;
  if (CallerOf(req)) return false;
  // API paths get a JSON 401; every other path is sent to the sign-in page.
  if (req.path.rfind("/api/", 0) == 0) {
    SendError(res, 401, "acesso negado: entre com usuário e senha, ou use uma chave de API");
  } else {
    res.status = 303;
    res.set_header("Location", "/login");
  }
  return true;
}

// Secure is added when configured or when a trusted proxy reports https, and end adds Max-Age=0 so
// the browser drops the cookie. With secure_cookie_ set, value 'abc' and end false, this gives
// 'portal_session=abc; Path=/; HttpOnly; SameSite=Strict; Secure'.
std::string HttpGate::SessionCookie(const Request& req, const std::string& value, bool end) const {
  const bool secure =
      secure_cookie_ || TrustedProxies().SaysHttps(req.remote_addr, req.get_header_value("X-Forwarded-Proto"));
  return std::string(kCookie) + "=" + value + "; Path=/; HttpOnly; SameSite=Strict" +
         (secure ? "; Secure" : "") + (end ? "; Max-Age=0" : "");
}

void HttpGate::InstallRoutes(httplib::Server& http) {
  InstallSessionRoutes(http);
  InstallKeyRoutes(http);
  InstallAuditRoute(http);
}

// Malformed fields and an overlong user are answered with 400 before SignIn, so neither reaches
// Access or its throttling. A failed attempt passes the typed user, never the password, back to
// LoginPage.
void HttpGate::SignInFromPage(const Request& req, Response& res) {
  if (auto problem = MalformedFields(req)) return SendPage(res, 400, LoginPage(*problem, ""));
  const std::string user = req.get_param_value("user");
  if (user.size() > kMostUserName) return SendPage(res, 400, LoginPage(kLongUserName, ""));
  SignInResult result = access_.SignIn(user, req.get_param_value("password"), ClientAddress(req));
  NoteSignIn(result);
  switch (result.outcome) {
    case SignInResult::Outcome::kSignedIn:
      // Success sets the session cookie and sends the browser to / with 303.
      res.set_header("Set-Cookie", SessionCookie(req, result.session_id, false));
      res.status = 303;
      res.set_header("Location", "/");
      return;
    case SignInResult::Outcome::kThrottled: return SendPage(res, 429, LoginPage(result.message, user));
    case SignInResult::Outcome::kRefused: return SendPage(res, 401, LoginPage(result.message, user));
  }
}

// Same steps as SignInFromPage, but with a JSON body needing two string fields; other keys are let
// through. Success answers 200 with the caller instead of a redirect.
void HttpGate::SignInFromApi(const Request& req, Response& res) {
  JsonBody read = ReadJsonBody(req.body);
  if (!read.ok()) return SendError(res, 400, read.problem);
  const json& body = read.value;
  if (!body.is_object() || !body.contains("user") || !body.contains("password") || !body["user"].is_string() ||
      !body["password"].is_string()) {
    return SendError(res, 400, R"(corpo inválido: use {"user": "NOME", "password": "SENHA"})");
  }
  if (body["user"].get_ref<const std::string&>().size() > kMostUserName) {
    return SendError(res, 400, kLongUserName);
  }
  SignInResult result =
      access_.SignIn(body["user"].get<std::string>(), body["password"].get<std::string>(), ClientAddress(req));
  NoteSignIn(result);
  switch (result.outcome) {
    case SignInResult::Outcome::kSignedIn:
      res.set_header("Set-Cookie", SessionCookie(req, result.session_id, false));
      return SendJson(res, 200, CallerJson(result.caller));
    case SignInResult::Outcome::kThrottled: return SendError(res, 429, result.message);
    case SignInResult::Outcome::kRefused: return SendError(res, 401, result.message);
  }
}

void HttpGate::InstallSessionRoutes(httplib::Server& http) {
  http.Get("/login", [](const Request&, Response& res) { SendPage(res, 200, LoginPage()); });
  // The page's own form: the same sign-in as POST /api/session, no script.
  http.Post("/login", [this](const Request& req, Response& res) { SignInFromPage(req, res); });
  // The sign-out is recorded only when there is a caller, but the cookie is cleared and the 303
  // sent either way.
  http.Post("/logout", [this](const Request& req, Response& res) {
    if (auto caller = CallerOf(req)) access_.SignOut(*caller, ClientAddress(req));
    res.set_header("Set-Cookie", SessionCookie(req, "", true));
    res.status = 303;
    res.set_header("Location", "/login");
  });
  http.Post("/api/session", [this](const Request& req, Response& res) { SignInFromApi(req, res); });
  http.Get("/api/session", [this](const Request& req, Response& res) {
    auto caller = CallerOf(req);
    if (!caller) return SendError(res, 401, "sem sessão");
    SendJson(res, 200, CallerJson(*caller));
  });
  // Unlike /logout, this needs a caller and answers 401 without one.
  http.Delete("/api/session", [this](const Request& req, Response& res) {
    auto caller = CallerOf(req);
    if (!caller) return SendError(res, 401, "sem sessão");
    access_.SignOut(*caller, ClientAddress(req));
    res.set_header("Set-Cookie", SessionCookie(req, "", true));
    SendJson(res, 200, json::object());
  });
}

void HttpGate::InstallKeyRoutes(httplib::Server& http) {
  http.Post("/api/keys", [this](const Request& req, Response& res) {
    auto caller = CallerOf(req);
    if (!caller) return SendError(res, 401, "sem sessão");
    // Keys are refused in open mode and to a caller with no session digest, which is how a caller
    // who came in by key is told apart.
    if (caller->open_mode) {
      return SendError(res, 403, "sem contas não há chaves de API: crie uma com report-server users add");
    }
    if (caller->session_digest.empty()) {
      return SendError(res, 403, "uma chave de API não cria outras: entre com usuário e senha para criar uma");
    }
    NewKey key = access_.CreateKey(*caller, ClientAddress(req));
    // The key's secret is only in this answer; the listing below gives ids and times.
    SendJson(res, 201, {{"id", key.id}, {"key", key.key}});
  });

  http.Get("/api/keys", [this](const Request& req, Response& res) {
    auto caller = CallerOf(req);
    if (!caller) return SendError(res, 401, "sem sessão");
    json list = json::array();
    for (const auto& key : access_.KeysOf(*caller)) {
      list.push_back({{"id", key.id},
                      {"created", store::IsoTime(key.created_ms)},
                      {"last_used", key.last_used_ms ? json(store::IsoTime(*key.last_used_ms)) : json(nullptr)}});
    }
    SendJson(res, 200, list);
  });

  // The id is 1 to 64 lowercase hex characters; other paths never reach this handler.
  http.Delete(R"(/api/keys/([0-9a-f]{1,64}))", [this](const Request& req, Response& res) {
    auto caller = CallerOf(req);
    if (!caller) return SendError(res, 401, "sem sessão");
    // Another person's key is answered as unknown: its id tells nothing.
    if (access_.RevokeKey(*caller, req.matches[1], ClientAddress(req)) != KeyRevocation::kRevoked) {
      return SendError(res, 404, "chave desconhecida");
    }
    SendJson(res, 200, json::object());
  });
}

void HttpGate::InstallAuditRoute(httplib::Server& http) {
  // Administrators only. since defaults to 0, that is every entry; order defaults to oldest first,
  // since only 'newest' sets the flag; and limit may be left out.
  http.Get("/api/audit", [this](const Request& req, Response& res) {
    auto caller = CallerOf(req);
    if (!caller) return SendError(res, 401, "sem sessão");
    if (caller->role != store::Role::kAdministrador) {
      return SendError(res, 403, "a auditoria é só para administradores");
    }
    int64_t since = 0;
    if (req.has_param("since")) {
      auto parsed = store::ParseIsoTime(req.get_param_value("since"));
      if (!parsed) return SendError(res, 400, "since: use uma data ISO 8601, como 2024-06-30T00:00:00-03:00");
      since = *parsed;
    }
    const std::string order = req.get_param_value("order");
    if (!order.empty() && order != "newest" && order != "oldest") {
      return SendError(res, 400, "order: use newest (mais recentes primeiro) ou oldest");
    }
    std::optional<size_t> limit;
    if (req.has_param("limit")) {
      limit = AuditLimit(req.get_param_value("limit"));
      if (!limit) return SendError(res, 400, "limit: use um número inteiro positivo");
    }
    json list = json::array();
    for (const auto& entry : access_.Audit().Since(since, limit, order == "newest")) {
      list.push_back(AuditJson(entry));
    }
    SendJson(res, 200, list);
  });
}

}  // namespace reportserver::auth
