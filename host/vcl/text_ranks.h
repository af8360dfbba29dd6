// The collation order of a column's distinct texts: sorted the way the
// locale orders them (without regard to case or accents first, then by their
// bytes), with each text's rank, so that sorting and searching compare small
// integers. Collation keys are computed once per distinct text. Internal to
// the runtime.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vcl::dataset {

class TextPool;

struct TextRanks {
  std::vector<uint32_t> sorted;    // text ids in order
  std::vector<uint32_t> rank_of;   // by id: 1 + position in `sorted`
  std::string keys;                // collation keys, by id
  std::vector<uint32_t> key_end;   // id d's key is keys[key_end[d-1], key_end[d])

  std::string_view KeyOf(uint32_t id) const {
    const uint32_t begin = id == 0 ? 0 : key_end[id - 1];
    return std::string_view(keys).substr(begin, key_end[id] - begin);
  }

  // Where `text` falls among the ranks, doubled: 2 * rank when the pool
  // holds it, odd (between two ranks) when it does not.
  uint64_t DoubledRankOf(const TextPool& pool, std::string_view text) const;
};

std::unique_ptr<TextRanks> RankTexts(const TextPool& pool);

}  // namespace vcl::dataset
