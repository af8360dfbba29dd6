// The headers every answer of the portal leaves with, added once the route
// has answered (a route's own choice of the same header wins):
// - Cache-Control: no-store on everything but the static files: pages,
//   documents and API answers carry people's data, and office computers are
//   shared (a progress stream says no-cache itself);
// - the portal's own pages (HTML) get a Content-Security-Policy that allows
//   only the portal's own files (no inline script or style) and framing only
//   by the portal;
// - X-Content-Type-Options: nosniff and Referrer-Policy: same-origin always.
#pragma once

#include <httplib.h>

namespace reportserver {

// The policy of the portal's pages.
extern const char kPageSecurityPolicy[];

void AddAnswerHeaders(const httplib::Request& req, httplib::Response& res);

}  // namespace reportserver
