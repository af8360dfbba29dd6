// The collation order of a column's texts: the distinct texts sorted the way
// the locale orders them (without regard to case or accents first, then by
// their bytes), and each row's rank among them, so that sorting and searching
// compare small integers. Collation keys are computed once per distinct text.
// Internal to the runtime.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vcl::dataset {

class Column;

struct TextRanks {
  std::vector<uint32_t> row_rank;  // 0 for null, else 1 + position in `sorted`
  std::vector<uint32_t> sorted;    // distinct texts (their ids) in order
  std::vector<uint32_t> sample;    // a row holding each distinct text, by id
  std::string keys;                // collation keys, by id
  std::vector<uint32_t> key_end;   // id d's key is keys[key_end[d-1], key_end[d])

  std::string_view KeyOf(uint32_t id) const {
    const uint32_t begin = id == 0 ? 0 : key_end[id - 1];
    return std::string_view(keys).substr(begin, key_end[id] - begin);
  }

  // Where `text` falls among the ranks, doubled: 2 * rank when a row holds
  // it, odd (between two ranks) when none does.
  uint64_t DoubledRankOf(const Column& column, std::string_view text) const;
};

// The ranks of a text column's rows.
std::unique_ptr<TextRanks> RankTexts(const Column& column);

}  // namespace vcl::dataset
