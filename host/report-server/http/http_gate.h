// The portal's doors over HTTP: the Host check and authentication that every
// request passes before its route, and the routes of signing in and out,
// API keys and the audit trail (the sign-in page, /api/session, /api/keys
// and /api/audit; the audit page is audit_page.h).
//
// Without a session or key, a page answers 303 to /login and the API 401;
// the sign-in page, POST /api/session, the static files and the operator's
// /healthz, /readyz and /metrics (http/ops_routes.h) are open to all.
#pragma once

#include <optional>
#include <string>

#include "host/report-server/auth/access.h"
#include "host/report-server/auth/host_check.h"
#include "host/report-server/http/proxy_trust.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace reportserver::auth {

class HttpGate {
 public:
  // `secure_cookie`: the session cookie is always marked Secure (the portal
  // is reached over HTTPS); otherwise only when a trusted proxy says so with
  // X-Forwarded-Proto: https.
  HttpGate(Access& access, HostCheck hosts, bool secure_cookie);

  // Answers the request and returns true when it stops here: 421 for a Host
  // the portal does not answer for, 401 or 303 without a caller.
  bool Refuse(const httplib::Request& req, httplib::Response& res);

  // Who the request acts as (nothing when no one).
  std::optional<Caller> CallerOf(const httplib::Request& req);

  // The routes of signing in and out (/login, /logout, /api/session), of
  // API keys (/api/keys) and of the audit trail's JSON (/api/audit).
  void InstallRoutes(httplib::Server& http);

 private:
  void InstallSessionRoutes(httplib::Server& http);
  void InstallKeyRoutes(httplib::Server& http);
  void InstallAuditRoute(httplib::Server& http);
  // POST /login (the page's form) and POST /api/session (JSON).
  void SignInFromPage(const httplib::Request& req, httplib::Response& res);
  void SignInFromApi(const httplib::Request& req, httplib::Response& res);
  std::string SessionCookie(const httplib::Request& req, const std::string& value, bool end) const;
  Access& access_;
  HostCheck hosts_;
  bool secure_cookie_;
};

// The proxies whose X-Forwarded-For and X-Forwarded-Proto are believed
// (none until this is called); called once, before the server serves.
void TrustProxies(ProxyTrust trust);

// The client's address: the peer's, or, behind trusted proxies, the one
// they forward (http/proxy_trust.h).
std::string ClientAddress(const httplib::Request& req);

// A request the sign-in rules leave open.
bool IsPublicPath(const std::string& method, const std::string& path);

}  // namespace reportserver::auth
