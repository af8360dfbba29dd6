// Requests refused before any route reads them, and those let through.
#include "host/report-server/http/request_checks.h"

#include <gtest/gtest.h>

namespace reportserver {
namespace {

// Only the path and params are set, the two things MalformedRequest reads.
httplib::Request RequestFor(const std::string& path, httplib::Params params = {}) {
  httplib::Request req;
  req.method = "GET";
  req.path = path;
  req.params = std::move(params);
  return req;
}

TEST(RequestChecksTest, PathsQueriesAndIds) {
  // Since kMostIdLength is 32, id32 sits exactly on the limit and passes, while id33 is one over
  // and is refused.
  const std::string id32(32, 'a');
  const std::string id33(33, 'a');
  // "\xff" in a value, "\xc3" as a name and "\xe9" in the path are cases of invalid UTF-8. The
  // last case shows that /api/reports/ is not an id prefix, so 33 characters pass there.
  struct Case {
    std::string path;
    httplib::Params params;
    bool refused;
  } cases[] = {
      {"/api/lookups/imoveis", {{"q", "São"}}, false},
      {"/api/lookups/imoveis", {{"q", "\xff"}}, true},
      {"/api/lookups/imoveis", {{"\xc3", "x"}}, true},
      {"/reports/\xe9", {}, true},
      {"/api/runs/" + id32, {}, false},
      {"/api/runs/" + id32 + "/output.pdf", {}, false},
      {"/api/runs/" + id33, {}, true},
      {"/api/runs/" + std::string(80, 'f') + "/events", {}, true},
      {"/runs/" + id33, {}, true},
      {"/api/schedules/" + id33 + "/run", {}, true},
      {"/api/keys/" + id33, {}, true},
      {"/api/favourites/" + id33, {}, true},
      {"/api/reports/" + id33 + "/form", {}, false},  // a report's name is not an id
  };
  for (const Case& c : cases) {
    // The path is streamed on failure so that the failing case can be told apart from the others.
    EXPECT_EQ(MalformedRequest(RequestFor(c.path, c.params)).has_value(), c.refused) << c.path;
  }
}

}  // namespace
}  // namespace reportserver
