// The JSON form of query values: every alternative comes back as it went,
// and what the form never produces is refused.
#include "host/dataworks/query_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/vcl/exceptions.h"

namespace dataworks {
namespace {

using nlohmann::json;

TEST(QueryJsonTest, EveryValueComesBackAsItWent) {
  struct Case {
    vcl::Variant value;
    const char* encoded;
  };
  // Each case is encoded and compared with its exact text, then parsed back from that text and
  // decoded. Both the alternative index and the value are checked, so an integer cannot come back
  // as a double or the reverse.
  const Case cases[] = {
      {vcl::Null{}, "null"},
      {int64_t{41}, "41"},
      {int64_t{-9007199254740993}, "-9007199254740993"},
      {2.0, "2.0"},  // a double stays a double however round
      {0.1, "0.1"},
      {-std::numeric_limits<double>::infinity(), R"({"float":"-inf"})"},
      {vcl::DateTimeValue{45351.5}, R"({"datetime":45351.5})"},
      {true, "true"},
      {std::string("São Paulo"), R"("São Paulo")"},
      {std::string(""), R"("")"},
      {std::string("\0\xff\x80", 3), R"({"bytes":"00ff80"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    const json encoded = ValueToJson(c.value);
    EXPECT_EQ(encoded.dump(), c.encoded);
    // Parsing the dumped text, not reusing the json object, checks how nlohmann types numbers when
    // reading.
    const vcl::Variant decoded = ValueFromJson(json::parse(encoded.dump()));
    EXPECT_EQ(decoded.index(), c.value.index());
    EXPECT_EQ(decoded, c.value);
  }
  // NaN is unequal to itself, so it is checked with isnan outside the table.
  const vcl::Variant nan = ValueFromJson(ValueToJson(std::numeric_limits<double>::quiet_NaN()));
  ASSERT_TRUE(std::holds_alternative<double>(nan));
  EXPECT_TRUE(std::isnan(std::get<double>(nan)));
}

TEST(QueryJsonTest, WhatTheFormNeverProducesIsRefused) {
  for (const char* text : {R"({"bytes":"0"})", R"({"bytes":"zz"})", R"({"float":"big"})",
                           R"({"datetime":"hoje"})", R"({"outro":1})", "[1]",
                           "18446744073709551615"}) {
    SCOPED_TRACE(text);
    try {
      ValueFromJson(json::parse(text));
      ADD_FAILURE() << "accepted";
    } catch (const vcl::Exception& e) {
      // rfind at position 0 returns 0 only when the message starts with the prefix.
      EXPECT_EQ(std::string(e.what()).rfind("valor de consulta inválido: ", 0), 0u) << e.what();
    }
  }
  // A value list must be an array.
  EXPECT_THROW(ValuesFromJson(json::parse("{}")), vcl::Exception);
}

}  // namespace
}  // namespace dataworks
