#include "host/vcl/text_ranks.h"

#include <algorithm>
#include <utility>

#include "host/vcl/collation.h"
#include "host/vcl/text_pool.h"

namespace vcl::dataset {

namespace {

using Work = std::vector<std::pair<uint64_t, uint32_t>>;

// Levels of 8 bytes the sort goes down before it compares what is left of
// the keys whole: recursion stays shallow however long a shared prefix is.
constexpr size_t kMaxDepth = 16;

// One level of the sort below: orders work[begin, end) by the 8 bytes of the
// keys at `depth` * 8, then goes deeper into runs that share them.
void SortLevel(const TextPool& pool, const TextRanks& r, Work& work, size_t begin, size_t end,
               size_t depth) {
  const size_t offset = depth * 8;
  for (size_t i = begin; i < end; ++i) {
    const std::string_view key = r.KeyOf(work[i].second);
    uint64_t chunk = 0;
    for (size_t b = 0; b < 8; ++b) {
      const size_t at = offset + b;
      chunk = (chunk << 8) | (at < key.size() ? static_cast<unsigned char>(key[at]) : 0u);
    }
    work[i].first = chunk;
  }
  std::sort(work.begin() + begin, work.begin() + end,
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t a = begin; a < end;) {
    size_t b = a + 1;
    while (b < end && work[b].first == work[a].first) ++b;
    if (b - a > 1) {
      bool longer = false;
      for (size_t i = a; i < b && !longer; ++i) longer = r.KeyOf(work[i].second).size() > offset + 8;
      if (longer && depth + 1 < kMaxDepth) {
        SortLevel(pool, r, work, a, b, depth + 1);
      } else if (longer) {  // a very long shared prefix: compare the rest whole
        const size_t rest = offset + 8;
        std::sort(work.begin() + a, work.begin() + b, [&](const auto& x, const auto& y) {
          const std::string_view kx = r.KeyOf(x.second).substr(std::min(rest, r.KeyOf(x.second).size()));
          const std::string_view ky = r.KeyOf(y.second).substr(std::min(rest, r.KeyOf(y.second).size()));
          if (kx != ky) return kx < ky;
          return pool.Text(x.second) < pool.Text(y.second);
        });
      } else {  // equal keys: the bytes decide
        std::sort(work.begin() + a, work.begin() + b, [&](const auto& x, const auto& y) {
          return pool.Text(x.second) < pool.Text(y.second);
        });
      }
    }
    a = b;
  }
}

}  // namespace

// Orders the distinct texts by collation key, then by their bytes. A most
// significant digit sort on 8-byte chunks of the keys: each level sorts
// contiguous (chunk, id) pairs and only runs of equal chunks go deeper, so
// long common prefixes cost a few passes rather than a byte comparison per
// pair of the whole sort. Keys hold no zero byte, so zero padding orders a
// key before its extensions.
std::unique_ptr<TextRanks> RankTexts(const TextPool& pool) {
  auto r = std::make_unique<TextRanks>();
  const size_t distinct = pool.Count();
  r->key_end.resize(distinct);
  for (size_t d = 0; d < distinct; ++d) {
    AppendCollationKey(pool.Text(static_cast<uint32_t>(d)), r->keys);
    r->key_end[d] = static_cast<uint32_t>(r->keys.size());
  }
  Work work(distinct);
  for (size_t d = 0; d < distinct; ++d) work[d].second = static_cast<uint32_t>(d);
  SortLevel(pool, *r, work, 0, distinct, 0);
  r->sorted.resize(distinct);
  r->rank_of.resize(distinct);
  for (size_t p = 0; p < distinct; ++p) {
    r->sorted[p] = work[p].second;
    r->rank_of[work[p].second] = static_cast<uint32_t>(p + 1);
  }
  return r;
}

uint64_t TextRanks::DoubledRankOf(const TextPool& pool, std::string_view text) const {
  std::string sort_key;
  AppendCollationKey(text, sort_key);
  size_t lo = 0, hi = sorted.size();
  while (lo < hi) {  // first distinct text not below the key
    const size_t mid = (lo + hi) / 2;
    const uint32_t id = sorted[mid];
    const int c = KeyOf(id).compare(sort_key);
    if (c < 0 || (c == 0 && pool.Text(id) < text)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const bool exact = lo < sorted.size() && pool.Text(sorted[lo]) == text;
  return exact ? 2 * (lo + 1) : 2 * lo + 1;
}

}  // namespace vcl::dataset
