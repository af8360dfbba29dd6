// The headers answers leave with.
#include "host/report-server/http/answer_headers.h"

#include <gtest/gtest.h>

namespace reportserver {
namespace {

// Builds a response carrying the route's own headers and a Content-Type, then runs
// AddAnswerHeaders on it, as the server would after the route.
httplib::Response Answered(const std::string& path, const std::string& type,
                           httplib::Headers own = {}) {
  httplib::Request req;
  req.path = path;
  httplib::Response res;
  // The route's headers are put in first, so AddIfMissing finds them already present.
  res.headers = std::move(own);
  res.set_header("Content-Type", type);
  AddAnswerHeaders(req, res);
  return res;
}

TEST(AnswerHeadersTest, PagesDataAndStaticFiles) {
  const httplib::Response page = Answered("/reports/X", "text/html; charset=utf-8");
  EXPECT_EQ(page.get_header_value("Content-Security-Policy"), kPageSecurityPolicy);
  EXPECT_EQ(page.get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(page.get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(page.get_header_value("Referrer-Policy"), "same-origin");

  const httplib::Response data = Answered("/api/runs", "application/json");
  EXPECT_FALSE(data.has_header("Content-Security-Policy"));
  EXPECT_EQ(data.get_header_value("Cache-Control"), "no-store");

  const httplib::Response script = Answered("/static/portal.js", "text/javascript");
  // A static path gets no Cache-Control, yet the headers added to every answer still come.
  EXPECT_FALSE(script.has_header("Cache-Control"));
  EXPECT_EQ(script.get_header_value("X-Content-Type-Options"), "nosniff");

  // A route's own choice stays, once.
  const httplib::Response document = Answered(
      "/api/runs/ab/output.html", "text/html", {{"Content-Security-Policy", "sandbox"}});
  // httplib headers can hold one name twice, so the count proves no second policy was added beside
  // the route's.
  EXPECT_EQ(document.get_header_value_count("Content-Security-Policy"), 1u);
  EXPECT_EQ(document.get_header_value("Content-Security-Policy"), "sandbox");
  // The path is not static, so only the route's own no-cache keeps no-store off.
  const httplib::Response stream = Answered("/api/runs/ab/events", "text/event-stream",
                                            {{"Cache-Control", "no-cache"}});
  EXPECT_EQ(stream.get_header_value_count("Cache-Control"), 1u);
}

}  // namespace
}  // namespace reportserver
