// Routes counted by their pattern, never by the path a client wrote.
#include "host/report-server/http/request_log.h"

#include <gtest/gtest.h>

namespace reportserver {
namespace {

// Covers each placeholder kind: ids after runs and lookups, names after reports, output extensions
// and static files. An unknown first segment and a path of more than six segments both give
// "other".
TEST(RequestLogTest, RouteOfPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/"},
      {"/api/runs/0a1b2c/output.pdf", "/api/runs/:id/output.:ext"},
      {"/api/runs/0a1b2c/events", "/api/runs/:id/events"},
      {"/api/reports/SignStockReport/form", "/api/reports/:name/form"},
      {"/reports/SignStockReport", "/reports/:name"},
      {"/api/lookups/offices", "/api/lookups/:id"},
      {"/static/portal.js", "/static/:file"},
      {"/metrics", "/metrics"},
      {"/wp-admin/x", "other"},
      {"/api/a/b/c/d/e/f/g", "other"},
  };
  // The path is streamed on failure so that the failing case can be named.
  for (const auto& [path, route] : cases) EXPECT_EQ(RouteOf(path), route) << path;
}

}  // namespace
}  // namespace reportserver
