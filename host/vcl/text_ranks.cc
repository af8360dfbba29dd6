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
void SortLevel(const TextPool& pool, const TextKeys& keys, Work& work, size_t begin, size_t end,
               size_t depth) {
  const size_t offset = depth * 8;
  for (size_t i = begin; i < end; ++i) {
    const std::string_view key = keys.Of(work[i].second);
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
      for (size_t i = a; i < b && !longer; ++i) longer = keys.Of(work[i].second).size() > offset + 8;
      if (longer && depth + 1 < kMaxDepth) {
        SortLevel(pool, keys, work, a, b, depth + 1);
      } else if (longer) {  // a very long shared prefix: compare the rest whole
        const size_t rest = offset + 8;
        std::sort(work.begin() + a, work.begin() + b, [&](const auto& x, const auto& y) {
          const std::string_view kx = keys.Of(x.second).substr(std::min(rest, keys.Of(x.second).size()));
          const std::string_view ky = keys.Of(y.second).substr(std::min(rest, keys.Of(y.second).size()));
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

// Sorts `work` (text ids) by `keys` (keys hold no zero byte, so zero
// padding orders a key before its extensions), then by the texts' bytes. A
// most significant digit sort on 8-byte chunks of the keys: each level sorts
// contiguous (chunk, id) pairs and only runs of equal chunks go deeper, so
// long common prefixes cost a few passes rather than a byte comparison per
// pair of the whole sort.
void SortByKeys(const TextPool& pool, const TextKeys& keys, Work& work) {
  SortLevel(pool, keys, work, 0, work.size(), 0);
}

// Whether text `a` comes before text `b`: collation key, then bytes.
bool Before(const TextPool& pool, const TextRanks& r, uint32_t a, uint32_t b) {
  const std::string_view ka = r.KeyOf(pool, a), kb = r.KeyOf(pool, b);
  if (ka != kb) return ka < kb;
  return pool.Text(a) < pool.Text(b);
}

// The texts with primary weights, in the order of their weights: texts with
// equal weights are put in the order of their keys.
void OrderEqualWeightsByKeys(const TextPool& pool, const TextKeys& weights, const TextRanks& r,
                             Work& weighed) {
  for (size_t a = 0; a < weighed.size();) {
    size_t b = a + 1;
    const std::string_view run = weights.Of(weighed[a].second);
    while (b < weighed.size() && weights.Of(weighed[b].second) == run) ++b;
    if (b - a > 1) {
      std::sort(weighed.begin() + a, weighed.begin() + b,
                [&](const auto& x, const auto& y) { return Before(pool, r, x.second, y.second); });
    }
    a = b;
  }
}

// Puts the texts without weights, in the order of their keys, among the
// ordered texts with weights: each goes where a binary search by keys finds
// its place, so only the keys on the search's way are computed.
Work MergeByKeys(const TextPool& pool, const TextRanks& r, const Work& weighed, Work others) {
  std::sort(others.begin(), others.end(),
            [&](const auto& x, const auto& y) { return Before(pool, r, x.second, y.second); });
  Work merged;
  merged.reserve(weighed.size() + others.size());
  size_t from = 0;
  for (const auto& other : others) {
    const auto place = std::partition_point(
        weighed.begin() + from, weighed.end(),
        [&](const auto& w) { return Before(pool, r, w.second, other.second); });
    const size_t to = static_cast<size_t>(place - weighed.begin());
    merged.insert(merged.end(), weighed.begin() + from, weighed.begin() + to);
    merged.push_back(other);
    from = to;
  }
  merged.insert(merged.end(), weighed.begin() + from, weighed.end());
  return merged;
}

}  // namespace

std::string_view TextRanks::KeyOf(const TextPool& pool, uint32_t id) const {
  if (whole_keys) return keys.Of(id);
  auto it = some_keys.find(id);
  if (it == some_keys.end()) it = some_keys.emplace(id, CollationKey(pool.Text(id))).first;
  return it->second;
}

// Orders the distinct texts by collation key, then by their bytes.
std::unique_ptr<TextRanks> RankTexts(const TextPool& pool) {
  auto r = std::make_unique<TextRanks>();
  const size_t distinct = pool.Count();
  Work work;
  TextKeys table;
  table.end.resize(distinct);
  if (HasPrimaryTable()) {
    Work others;
    for (size_t d = 0; d < distinct; ++d) {
      const bool weighed = AppendPrimaries(pool.Text(static_cast<uint32_t>(d)), table.bytes);
      table.end[d] = static_cast<uint32_t>(table.bytes.size());
      (weighed ? work : others).emplace_back(0, static_cast<uint32_t>(d));
    }
    SortByKeys(pool, table, work);
    OrderEqualWeightsByKeys(pool, table, *r, work);
    if (!others.empty()) work = MergeByKeys(pool, *r, work, std::move(others));
  } else {
    for (size_t d = 0; d < distinct; ++d) {
      AppendCollationKey(pool.Text(static_cast<uint32_t>(d)), table.bytes);
      table.end[d] = static_cast<uint32_t>(table.bytes.size());
      work.emplace_back(0, static_cast<uint32_t>(d));
    }
    SortByKeys(pool, table, work);
    r->whole_keys = true;
    r->keys = std::move(table);
  }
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
    const int c = KeyOf(pool, id).compare(sort_key);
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
