// The exposition's text: families, escaping, and cumulative histograms.
#include "host/report-server/ops/metrics.h"

#include <gtest/gtest.h>

namespace reportserver {
namespace {

TEST(MetricsTest, CountersAndGaugesPerLabelsWithEscapedTexts) {
  Metrics metrics;
  // The help text holds a backslash and a line feed, which come out as a doubled backslash and as
  // backslash-n.
  metrics.DeclareCounter("x_runs_total", "Runs\\ended\nby state.");
  metrics.DeclareGauge("x_open", "Open.");
  metrics.Add("x_runs_total", {{"report", "A\"b\\c\nd"}, {"state", "done"}});
  // The same labels in the same order hit one series: 1 plus 2 gives 3.
  metrics.Add("x_runs_total", {{"report", "A\"b\\c\nd"}, {"state", "done"}}, 2);
  metrics.Add("x_runs_total", {{"report", "Z"}, {"state", "failed"}});
  metrics.Set("x_open", {}, 4);
  // Add works on a gauge too, taking 4 down to 3.
  metrics.Add("x_open", {}, -1);
  // An undeclared name creates no family and prints nothing.
  metrics.Add("x_undeclared", {});
  metrics.Observe("x_open", {}, 1);  // not a histogram: nothing
  EXPECT_EQ(metrics.Exposition(),
            "# HELP x_runs_total Runs\\\\ended\\nby state.\n"
            "# TYPE x_runs_total counter\n"
            "x_runs_total{report=\"A\\\"b\\\\c\\nd\",state=\"done\"} 3\n"
            "x_runs_total{report=\"Z\",state=\"failed\"} 1\n"
            "# HELP x_open Open.\n"
            "# TYPE x_open gauge\n"
            "x_open 3\n");
}

TEST(MetricsTest, HistogramBucketsAreCumulativeWithInfSumAndCount) {
  Metrics metrics;
  metrics.DeclareHistogram("x_seconds", "Took.", {0.5, 1, 2.5});
  // With bounds 0.5, 1 and 2.5, the values 0.2 and 0.5 fall in the first bucket because bounds are
  // inclusive, and 0.7 falls in the second. 3.0 falls in none but counts toward +Inf. Cumulative
  // counts are 2, 3, 3 and 4, and the sum prints as 4.4.
  for (double value : {0.2, 0.5, 0.7, 3.0}) metrics.Observe("x_seconds", {{"route", "/"}}, value);
  EXPECT_EQ(metrics.Exposition(),
            "# HELP x_seconds Took.\n"
            "# TYPE x_seconds histogram\n"
            "x_seconds_bucket{route=\"/\",le=\"0.5\"} 2\n"
            "x_seconds_bucket{route=\"/\",le=\"1\"} 3\n"
            "x_seconds_bucket{route=\"/\",le=\"2.5\"} 3\n"
            "x_seconds_bucket{route=\"/\",le=\"+Inf\"} 4\n"
            "x_seconds_sum{route=\"/\"} 4.4\n"
            "x_seconds_count{route=\"/\"} 4\n");
}

}  // namespace
}  // namespace reportserver
