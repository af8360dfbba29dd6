// Ranks of a text column against the reference order: collation key, then
// the bytes; equal texts share a rank, nulls have none.
#include "host/vcl/text_ranks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/vcl/collation.h"
#include "host/vcl/dataset_column.h"
#include "host/vcl/format_settings.h"

namespace vcl::dataset {
namespace {

int ReferenceCompare(const std::string& a, const std::string& b) {
  const std::string ka = CollationKey(a), kb = CollationKey(b);
  if (ka != kb) return ka < kb ? -1 : 1;
  return a == b ? 0 : (a < b ? -1 : 1);
}

TEST(TextRanks, OrderDistinctTextsAsTheLocaleDoes) {
  ResetFormatSettings();
  const std::string prefix(30, 'x');  // long shared prefixes go several levels deep
  const std::vector<std::optional<std::string>> texts = {
      "b", "Ana", std::nullopt, "ana", "", "Ánà", "á", "a", "A", "Ana", prefix + "b",
      prefix + "a", prefix, prefix + "á", "zé", "Zé", "", std::nullopt, "São Paulo", "Sao Paulo"};
  Column column(TFieldType::ftString);
  column.Resize(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i]) column.SetText(i, *texts[i]);
  }
  const TextRanks& ranks = column.Ranks();
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!texts[i]) continue;
    for (size_t j = 0; j < texts.size(); ++j) {
      if (!texts[j]) continue;
      const int got = column.Rank(i) < column.Rank(j) ? -1 : (column.Rank(j) < column.Rank(i) ? 1 : 0);
      EXPECT_EQ(got, ReferenceCompare(*texts[i], *texts[j])) << *texts[i] << " / " << *texts[j];
    }
    EXPECT_EQ(ranks.DoubledRankOf(column.Texts(), *texts[i]), 2 * uint64_t{column.Rank(i)}) << *texts[i];
  }
  // A text no row holds falls between ranks.
  EXPECT_EQ(ranks.DoubledRankOf(column.Texts(), "Anb") % 2, 1u);
  uint64_t highest = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i]) highest = std::max<uint64_t>(highest, column.Rank(i));
  }
  EXPECT_EQ(ranks.DoubledRankOf(column.Texts(), "zz"), 2 * highest + 1);
}

}  // namespace
}  // namespace vcl::dataset
