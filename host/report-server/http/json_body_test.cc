// Request bodies read, and refused with their reason.
#include "host/report-server/http/json_body.h"

#include <gtest/gtest.h>

#include <string>

namespace reportserver {
namespace {

std::string Nested(int depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

TEST(JsonBodyTest, ReadOrRefusedWithTheReason) {
  struct Case {
    std::string body;
    const char* problem;  // a part of the message; "" when read
  } cases[] = {
      {R"({"params": [["pCodigoEscrit", "2"]]})", ""},
      {R"({"nome": "São João \u00e7"})", ""},
      {Nested(kMostJsonDepth), ""},
      {Nested(kMostJsonDepth + 1), "aninhad"},
      {R"({"a": {"b": {"c": {"d": {"e": {"f": {"g": {"h": {}}}}}}}}})", "aninhad"},
      {Nested(100000), "aninhad"},
      {std::string(1 << 20, '['), "aninhad"},
      {"{\"nome\": \"\xff\"}", "UTF-8"},
      {"{\"nome\": \"\xed\xa0\x80\"}", "UTF-8"},  // a surrogate written out
      {R"({"nome": "\ud800"})", "JSON"},         // a lone surrogate escaped
      {"{\"nome\": ", "JSON"},
      {"", "JSON"},
      {"[1] [2]", "JSON"},
  };
  for (const Case& c : cases) {
    const JsonBody read = ReadJsonBody(c.body);
    SCOPED_TRACE(c.body.substr(0, 60));
    if (*c.problem == '\0') {
      EXPECT_TRUE(read.ok()) << read.problem;
    } else {
      EXPECT_NE(read.problem.find(c.problem), std::string::npos) << read.problem;
      EXPECT_TRUE(read.value.is_null());
    }
  }
}

}  // namespace
}  // namespace reportserver
