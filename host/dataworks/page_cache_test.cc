/*
 * Checks that PageCacheBuffers falls back to the report figure when the variable is unset or
 * empty, returns 0 and both range ends as given, and throws for out-of-range or non-plain text.
 */
#include "host/dataworks/page_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/vcl/exceptions.h"

namespace dataworks {
namespace {

TEST(PageCache, TheEnvironmentOverridesTheReportFigure) {
  unsetenv("AGENCY_PAGE_BUFFERS");
  EXPECT_EQ(PageCacheBuffers(), kReportPageBuffers);
  struct Case {
    const char* text;
    unsigned pages;  // 1: refused
  };
  const Case cases[] = {{"", kReportPageBuffers}, {"0", 0}, {"50", 50}, {"20000", 20000},
                        {"131072", 131072},       {"49", 1}, {"131073", 1}, {"-5", 1},
                        {"+100", 1},              {"12k", 1}, {" 100", 1}};
  for (const Case& c : cases) {
    setenv("AGENCY_PAGE_BUFFERS", c.text, 1);
    // 1 can mark a refusal because it is never a result: it is below 50 and is neither 0 nor the
    // default.
    if (c.pages == 1) {
      EXPECT_THROW(PageCacheBuffers(), vcl::Exception) << c.text;
    } else {
      EXPECT_EQ(PageCacheBuffers(), c.pages) << c.text;
    }
  }
  // Unset again so later tests in this process see the default.
  unsetenv("AGENCY_PAGE_BUFFERS");
}

}  // namespace
}  // namespace dataworks
