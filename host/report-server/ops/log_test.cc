// A log line's fields as logfmt and as JSON.
#include "host/report-server/ops/log.h"

#include <gtest/gtest.h>

namespace reportserver {
namespace {

TEST(LogTest, FieldsAsLogfmtAndJson) {
  const LogFields fields = {{"path", "/api/runs"}, {"user", ""}, {"error", "a \"b\"=c\nd"},
                            {"status", 200LL}, {"took", 1.5}};
  // The text form quotes the empty user and the error that holds quotes, an equals sign and a line
  // feed, escaping the quotes and the line feed with backslashes; the double prints with three
  // decimals.
  EXPECT_EQ(FormatLogFields(LogFormat::kText, "request", fields),
            "event=request path=/api/runs user=\"\" error=\"a \\\"b\\\"=c\\nd\" status=200 took=1.500");
  // JSON keeps the double as 1.5 and the integer as 200.
  EXPECT_EQ(FormatLogFields(LogFormat::kJson, "request", fields),
            R"("event":"request","path":"/api/runs","user":"","error":"a \"b\"=c\nd","status":200,"took":1.5)");
  EXPECT_EQ(ParseLogFormat("json"), LogFormat::kJson);
  EXPECT_EQ(ParseLogFormat("xml"), std::nullopt);
}

}  // namespace
}  // namespace reportserver
