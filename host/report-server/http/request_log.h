// A request's life for the operator: BeginRequest gives it an id (answered
// in X-Request-Id) and notes its client; FinishRequest, once the answer has
// gone, writes its log line and counts it in the metrics. The path is
// logged without its query (where a look-up's text or a token could be),
// and the metrics count routes by their pattern, never by a client's path.
#pragma once

#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace reportserver {

void BeginRequest(const httplib::Request& req, httplib::Response& res);
void FinishRequest(const httplib::Request& req, const httplib::Response& res);

// Has `http` call FinishRequest after each answer, and log what a route
// raises with the request's id (the client gets the id to quote, not the
// engine's text; 500).
void LogRequests(httplib::Server& http);

// The route's pattern for `path` ("/api/runs/:id/output.:ext"), or "other"
// for a path the portal does not serve.
std::string RouteOf(const std::string& path);

}  // namespace reportserver
