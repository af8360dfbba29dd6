/*
 * Adds the portal's standard headers after a route has answered, each only when the route has not
 * set it. Cache-Control is skipped under /static/, and the page policy goes only on HTML.
 */
#include "host/report-server/http/answer_headers.h"

namespace reportserver {

const char kPageSecurityPolicy[] =
    "default-src 'self'; frame-ancestors 'self'; base-uri 'self'; form-action 'self'; object-src 'none'";

namespace {

bool IsHtml(const httplib::Response& res) {
  // rfind at position 0 is a prefix test, so "text/html; charset=utf-8" counts; a missing header
  // reads as empty and does not.
  return res.get_header_value("Content-Type").rfind("text/html", 0) == 0;
}

void AddIfMissing(httplib::Response& res, const char* name, const char* value) {
  if (!res.has_header(name)) res.set_header(name, value);
}

}  // namespace

void AddAnswerHeaders(const httplib::Request& req, httplib::Response& res) {
  AddIfMissing(res, "X-Content-Type-Options", "nosniff");
  AddIfMissing(res, "Referrer-Policy", "same-origin");
  AddIfMissing(res, "X-Frame-Options", "SAMEORIGIN");
  if (req.path.rfind("/static/", 0) != 0) AddIfMissing(res, "Cache-Control", "no-store");
  if (IsHtml(res)) AddIfMissing(res, "Content-Security-Policy", kPageSecurityPolicy);
}

}  // namespace reportserver
