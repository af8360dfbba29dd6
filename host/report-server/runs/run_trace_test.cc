#include "host/report-server/runs/run_trace.h"

#include <gtest/gtest.h>

namespace reportserver {
namespace {

// A trace read in pieces of every size finds the same: lines cut anywhere
// wait for their end, and only whole events count.
TEST(TraceReaderTest, FindsTheSameWhateverThePiecesOfTheTrace) {
  const std::string trace =
      "{\"event\":\"progress\",\"current\":1,\"total\":3}\n"
      "{\"event\":\"section\",\"band\":\"detail\",\"row\":1}\n"
      "{\"event\":\"section\",\"band\":\"header\"}\n"
      "{\"event\":\"section\",\"band\":\"detail\",\"row\":2}\n"
      "{\"event\":\"page_end\",\"page\":1}\n"
      "{\"event\":\"progress\",\"current\":oops}\n"
      "{\"event\":\"error\",\"message\":\"primeiro\"}\n"
      "{\"event\":\"error\",\"message\":\"o último\"}\n"
      "{\"event\":\"progress\",\"current\":3,\"total\":3}\n"
      "{\"event\":\"progress\",\"current\":4";  // not ended: not read
  for (size_t piece = 1; piece <= trace.size(); piece += 7) {
    SCOPED_TRACE(piece);
    TraceReader reader;
    TraceFindings all;
    for (size_t at = 0; at < trace.size(); at += piece) {
      TraceFindings found = reader.Read(trace.data() + at, std::min(piece, trace.size() - at));
      all.progress.insert(all.progress.end(), found.progress.begin(), found.progress.end());
      all.rows += found.rows;
      all.pages += found.pages;
    }
    ASSERT_EQ(all.progress.size(), 2u);
    EXPECT_EQ(all.progress[0].current, 1);
    EXPECT_EQ(all.progress[1].current, 3);
    EXPECT_EQ(all.progress[1].total, 3);
    EXPECT_EQ(all.rows, 2);
    EXPECT_EQ(all.pages, 1);
    EXPECT_EQ(reader.Raised(), "o último");
  }
}

}  // namespace
}  // namespace reportserver
