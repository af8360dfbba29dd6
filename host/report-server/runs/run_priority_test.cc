// The order queued work is taken in: short before long, nobody for ever.
#include "host/report-server/runs/run_priority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace reportserver {
namespace {

TEST(RunPriorityTest, ShortRunsGoFirstAndLongOnesAreStillTakenInBoundedTime) {
  RunPriority priority;
  for (int i = 0; i < 5; ++i) {
    priority.RunTook("Catalogue", 50);
    priority.RunTook("Receipt", 200);
    priority.RunTook("Ledger", 2000);
    priority.RunTook("Huge", 10'000'000);
  }
  // {first report, asked at, second report, asked at, whether the first goes first}
  struct Case {
    const char* first;
    int64_t first_ms;
    const char* second;
    int64_t second_ms;
    bool first_goes_first;
  };
  const Case cases[] = {
      {"Catalogue", 1000, "Ledger", 0, true},      // asked later, much shorter
      {"Catalogue", 1000, "Receipt", 500, true},   // asked later, shorter
      {"Catalogue", RunPriority::kWeight * 200, "Receipt", 0, false},  // but not long after
      {"Catalogue", 0, "Catalogue", 1, true},      // same report: in order asked
      // Unknown: the middle of the known (receipt: 50, 200, 2000, 1e7).
      {"Catalogue", 0, "Unknown", 0, true},
      {"Unknown", 0, "Ledger", 0, true},
      {"Unknown", 1, "Receipt", 0, false},
      {"Catalogue", 2000, "Huge", 0, true},
      // Nothing asked for kMaxDelayMs after a run goes before it.
      {"Huge", 0, "Catalogue", RunPriority::kMaxDelayMs, true},
      {"Ledger", 0, "Catalogue", RunPriority::kWeight * 2000, true},
  };
  for (const Case& c : cases) {
    const bool first = priority.RunKey(c.first, c.first_ms) < priority.RunKey(c.second, c.second_ms);
    EXPECT_EQ(first, c.first_goes_first) << c.first << "@" << c.first_ms << " vs " << c.second
                                         << "@" << c.second_ms;
  }
}

TEST(RunPriorityTest, ExpectsTheMedianOfTheLatestRuns) {
  RunPriority priority;
  EXPECT_EQ(priority.ExpectedRun("R", 0), RunPriority::kUnknownMs);
  for (int64_t ms : {100, 5000, 120, 90, 110}) priority.RunTook("R", ms);
  EXPECT_EQ(priority.ExpectedRun("R", 0), 110);  // one slow run does not move it
  // Only the latest kSamples count.
  for (size_t i = 0; i < RunPriority::kSamples; ++i) priority.RunTook("R", 3000);
  EXPECT_EQ(priority.ExpectedRun("R", 0), 3000);
}

TEST(RunPriorityTest, ReadsTheHistoryWhenDueAndKeepsWhatItKnowsWhenItCannot) {
  int reads = 0;
  bool reachable = true;
  std::vector<int64_t> stored = {400, 300, 500};
  RunPriority priority([&](const std::string& report) {
    ++reads;
    if (!reachable) throw std::runtime_error("fora do ar");
    return report == "R" ? stored : std::vector<int64_t>{};
  });
  EXPECT_EQ(priority.ExpectedRun("R", 1000), 400);
  EXPECT_EQ(priority.ExpectedRun("R", 1000 + RunPriority::kRefreshMs - 1), 400);
  EXPECT_EQ(reads, 1);  // cached until due
  priority.RunTook("R", 20);
  priority.RunTook("R", 20);
  EXPECT_EQ(priority.ExpectedRun("R", 2000), 300);  // seen here, counted at once
  reachable = false;
  EXPECT_EQ(priority.ExpectedRun("R", 1000 + RunPriority::kRefreshMs), 300);
  EXPECT_EQ(reads, 2);
  reachable = true;
  stored = {60, 70, 80};
  EXPECT_EQ(priority.ExpectedRun("R", 1000 + 2 * RunPriority::kRefreshMs), 70);
  EXPECT_EQ(priority.ExpectedRun("Other", 0), 70);  // the middle of the known
}

TEST(RunPriorityTest, RenderingsExpectWhatThatFormatTookLately) {
  RunPriority priority;
  EXPECT_EQ(priority.ExpectedRendering("Ledger", "pdf"), RunPriority::kUnknownMs);
  priority.RenderingTook("Ledger", "pdf", 900);
  priority.RenderingTook("Catalogue", "pdf", 80);
  priority.RenderingTook("Catalogue", "pdf", 90);
  EXPECT_EQ(priority.ExpectedRendering("Ledger", "pdf"), 900);
  EXPECT_EQ(priority.ExpectedRendering("Catalogue", "pdf"), 80);  // the lower middle of two
  EXPECT_EQ(priority.ExpectedRendering("Receipt", "pdf"), 90);  // that format, any report
  EXPECT_EQ(priority.ExpectedRendering("Catalogue", "xlsx"), RunPriority::kUnknownMs);
  EXPECT_LT(priority.RenderingKey("Catalogue", "pdf", 100), priority.RenderingKey("Ledger", "pdf", 0));
}

}  // namespace
}  // namespace reportserver
