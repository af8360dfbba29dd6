// The collation order of a column's distinct texts: sorted the way the
// locale orders them (without regard to case or accents first, then by their
// bytes), with each text's rank, so that sorting and searching compare small
// integers. Where the collator allows it, the texts made of characters with
// primary weights of their own are ordered by those weights (see
// AppendPrimaries), and collation keys are computed only for texts of equal
// weights, for the other texts and for the places where those go; else
// every text's key is computed. Internal to the runtime.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vcl::dataset {

class TextPool;

// Byte strings by text id, laid end to end.
struct TextKeys {
  std::string bytes;
  std::vector<uint32_t> end;  // id d's string is bytes[end[d-1], end[d])

  std::string_view Of(uint32_t id) const {
    const uint32_t begin = id == 0 ? 0 : end[id - 1];
    return std::string_view(bytes).substr(begin, end[id] - begin);
  }
};

struct TextRanks {
  std::vector<uint32_t> sorted;    // text ids in order
  std::vector<uint32_t> rank_of;   // by id: 1 + position in `sorted`

  // Where `text` falls among the ranks, doubled: 2 * rank when the pool
  // holds it, odd (between two ranks) when it does not.
  uint64_t DoubledRankOf(const TextPool& pool, std::string_view text) const;

  // Collation keys by id: every text's when `whole_keys`, else those computed
  // so far (the rest are computed when a search needs them).
  bool whole_keys = false;
  TextKeys keys;
  mutable std::unordered_map<uint32_t, std::string> some_keys;

  std::string_view KeyOf(const TextPool& pool, uint32_t id) const;
};

std::unique_ptr<TextRanks> RankTexts(const TextPool& pool);

}  // namespace vcl::dataset
