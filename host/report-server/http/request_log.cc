/*
 * Gives each request an id, a start time and a client in the thread's RequestContext. After the
 * answer it logs one line and records a count and a duration under the route's pattern.
 * BeginRequest fills the context, and FinishRequest, installed as httplib's logger, reads it and
 * then resets it to empty. That reset is how a later request that never reached BeginRequest shows
 * up, with an empty id. RouteOf folds member names and ids into placeholders, so the metric labels
 * stay few.
 */
#include "host/report-server/http/request_log.h"

#include <httplib.h>

#include <set>
#include <vector>

#include "host/report-server/http/http_gate.h"
#include "host/report-server/auth/secret.h"
#include "host/report-server/ops/log.h"
#include "host/report-server/ops/portal_metrics.h"
#include "host/report-server/http/request_context.h"
#include "host/report-server/http/http_json.h"

namespace reportserver {

namespace {

// Splits after the leading slash, so "/api/runs/x" gives api, runs and x. "/" gives one empty
// segment, and a trailing slash adds an empty last one.
std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> segments;
  size_t start = 1;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return segments;
}

// Collections whose next segment is one of their members' names or ids.
bool NamesMember(const std::string& segment) {
  static const std::set<std::string> collections = {"runs", "reports", "lookups", "keys",
                                                    "schedules", "favourites", "deliveries"};
  return collections.count(segment) > 0;
}

bool KnownFirst(const std::string& segment) {
  static const std::set<std::string> first = {"", "api", "reports", "runs", "login", "logout", "audit",
                                              "static", "schedules", "healthz", "readyz", "metrics",
                                              "favourites"};
  return first.count(segment) > 0;
}

}  // namespace

std::string RouteOf(const std::string& path) {
  // Segments assumes a leading slash, so an empty path or any other start is "other" before it is
  // split.
  if (path.empty() || path[0] != '/') return "other";
  const std::vector<std::string> segments = Segments(path);
  // An unknown first segment or more than six segments gives "other", so an arbitrary client path
  // cannot create a new label.
  if (!KnownFirst(segments[0]) || segments.size() > 6) return "other";
  std::string route;
  for (size_t i = 0; i < segments.size(); ++i) {
    std::string segment = segments[i];
    // An empty segment after a collection (a trailing slash) stays empty. "/api/reports/X/form"
    // becomes "/api/reports/:name/form".
    if (i > 0 && NamesMember(segments[i - 1]) && !segment.empty()) {
      segment = ":" + std::string(segments[i - 1] == "reports" ? "name" : "id");
    } else if (segment.rfind("output.", 0) == 0) {
      segment = "output.:ext";
    } else if (segments[0] == "static" && i == 1) {
      segment = ":file";
    }
    route += "/" + segment;
  }
  return route;
}

void BeginRequest(const httplib::Request& req, httplib::Response& res) {
  RequestContext& context = CurrentRequest();
  context.id = auth::RandomSecret(8);
  context.start = std::chrono::steady_clock::now();
  context.client = auth::ClientAddress(req);
  // User and role start empty for this request.
  context.user.clear();
  context.role.clear();
  res.set_header("X-Request-Id", context.id);
}

void FinishRequest(const httplib::Request& req, const httplib::Response& res) {
  RequestContext& context = CurrentRequest();
  if (context.id.empty()) {
    // Refused before routing (a malformed request): still one line.
    context.id = auth::RandomSecret(8);
    context.start = std::chrono::steady_clock::now();
    context.client = req.remote_addr;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - context.start).count();
  // A streamed answer has an empty body, so its announced content length is counted instead.
  const long long bytes = static_cast<long long>(res.body.empty() ? res.content_length_ : res.body.size());
  LogEvent("request", {{"id", context.id},
                       {"client", context.client},
                       {"user", context.user},
                       {"method", req.method},
                       {"path", req.path},
                       {"status", static_cast<long long>(res.status)},
                       {"ms", static_cast<long long>(seconds * 1000)},
                       {"bytes", bytes}});
  // Every 404 is counted as "other", so a made-up id under a known pattern adds no label either.
  const std::string route = res.status == 404 ? "other" : RouteOf(req.path);
  PortalMetrics().Add(kRequestsTotal, {{"route", route}, {"status", std::to_string(res.status)}});
  PortalMetrics().Observe(kRequestSeconds, {{"route", route}}, seconds);
  // Resetting leaves an empty id, which the next FinishRequest on this thread reads as a request
  // refused before BeginRequest.
  context = RequestContext{};
}

void LogRequests(httplib::Server& http) {
  http.set_logger(FinishRequest);
  http.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr raised) {
    std::string what = "?";
    try {
      std::rethrow_exception(raised);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "erro desconhecido";
    }
    // The id comes from this thread's context. The client gets only the id to quote, while the
    // exception's text goes to the log line.
    const std::string id = CurrentRequest().id;
    LogEvent("request-failed", {{"id", id}, {"path", req.path}, {"error", what}});
    SendError(res, 500, "erro interno do portal (pedido " + id + "); o registro do servidor tem os detalhes");
  });
}

}  // namespace reportserver
