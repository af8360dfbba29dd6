/*
 * Checks that compression follows AGENCY_WIRE_COMPRESSION: off when unset or empty, on only for
 * '1', and refused for any other text.
 */
#include "host/dataworks/wire_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/vcl/exceptions.h"

namespace dataworks {
namespace {

TEST(WireSettings, CompressionIsOffUnlessTheEnvironmentSaysOne) {
  unsetenv("AGENCY_WIRE_COMPRESSION");
  EXPECT_FALSE(WireCompression());
  EXPECT_EQ(WireConfig(), "");
  struct Case {
    const char* text;
    int compression;  // -1: refused
  };
  // An empty value means off, while a leading blank or a word is refused.
  const Case cases[] = {{"", 0}, {"0", 0}, {"1", 1}, {"true", -1}, {"sim", -1}, {" 1", -1}, {"2", -1}};
  for (const Case& c : cases) {
    setenv("AGENCY_WIRE_COMPRESSION", c.text, 1);
    if (c.compression < 0) {
      EXPECT_THROW(WireCompression(), vcl::Exception) << c.text;
    } else {
      EXPECT_EQ(WireCompression(), c.compression == 1) << c.text;
    }
  }
  setenv("AGENCY_WIRE_COMPRESSION", "1", 1);
  EXPECT_EQ(WireConfig(), "WireCompression=true");
  // The variable is unset at the end so later tests see the default.
  unsetenv("AGENCY_WIRE_COMPRESSION");
}

}  // namespace
}  // namespace dataworks
