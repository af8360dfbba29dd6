#include "host/report-server/runs/keep_limits.h"

#include <gtest/gtest.h>

namespace reportserver {
namespace {

using std::chrono::hours;

TEST(ParseSizeTest, UnitsAndRefusals) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"4096", 4096},
      {"500M", 500ull << 20},
      {"2G", 2ull << 30},
      {"2g", 2ull << 30},
      {"64K", 64ull << 10},
      {"1T", 1ull << 40},
      {"0", std::nullopt},
      {"", std::nullopt},
      {"M", std::nullopt},
      {"-1G", std::nullopt},
      {"1.5G", std::nullopt},
      {"2GB", std::nullopt},
      {"99999999999999T", std::nullopt},  // past 64 bits
      {"12345678901234567890", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseSize(c.text), c.bytes) << c.text;
  }
}

TEST(DocumentsToDropTest, OldestGoFirstUntilTheRestFit) {
  const auto now = std::chrono::system_clock::now();
  // Given newest first, to show the order comes from the end times.
  std::vector<KeptDocuments> kept = {
      {"d", now - hours(1), 400}, {"c", now - hours(2), 300},
      {"b", now - hours(3), 200}, {"a", now - hours(4), 100}};
  const struct {
    std::uint64_t bytes;
    std::vector<std::string> dropped;
  } cases[] = {
      {1000, {}},
      {999, {"a"}},
      {700, {"a", "b"}},
      {400, {"a", "b", "c"}},
      {399, {"a", "b", "c", "d"}},  // even the newest, when it alone is too big
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DocumentsToDrop(kept, {30, c.bytes}, now), c.dropped) << c.bytes;
  }
}

TEST(DocumentsToDropTest, DaysDropOldDocumentsWhateverTheirSize) {
  const auto now = std::chrono::system_clock::now();
  std::vector<KeptDocuments> kept = {{"new", now - hours(24 * 2), 10},
                                     {"old", now - hours(24 * 8), 10},
                                     {"edge", now - hours(24 * 7) + hours(1), 10}};
  EXPECT_EQ(DocumentsToDrop(kept, {7, 1 << 20}, now), std::vector<std::string>{"old"});
  EXPECT_TRUE(DocumentsToDrop({}, {7, 1}, now).empty());
}

// A look is due at first, then only after kEvery or once a sixteenth of the
// size kept has been written since the last one.
TEST(KeepCheckPaceTest, LooksWhenTimeOrBytesHavePassed) {
  using std::chrono::milliseconds;
  const std::uint64_t limit = 16000;  // a sixteenth: 1000 bytes
  const auto start = std::chrono::steady_clock::time_point() + hours(1);
  const struct {
    long long at_ms;  // since start
    std::uint64_t written;
    bool due;
  } steps[] = {
      {0, 0, true},        // the first call looks
      {10, 400, false},
      {20, 599, false},    // 999 written since the look
      {30, 1, true},       // 1000: a sixteenth
      {40, 999, false},    // counted again from the look
      {50, 5000, true},    // one document past the share looks at once
      {5049, 0, false},
      {5050, 0, true},     // kEvery since the last look
      {5060, 0, false},
  };
  KeepCheckPace pace(limit);
  for (const auto& step : steps) {
    EXPECT_EQ(pace.Due(step.written, start + milliseconds(step.at_ms)), step.due) << step.at_ms;
  }
}

}  // namespace
}  // namespace reportserver
