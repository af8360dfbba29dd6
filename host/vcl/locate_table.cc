/*
 * Groups rows by their values in a set of columns so Locate can find matching rows through a hash
 * table. Each row's values are encoded into one byte string; Build hashes that string, and Find
 * probes linearly, comparing the stored hash first and then the full encoding of the group's
 * representative row. Build then lays out the rows of each group side by side using counts and
 * prefix sums. EncodeKeyValue encodes a search key the same way, so the key's bytes can be hashed
 * and passed to Find.
 */
#include "host/vcl/locate_table.h"

#include <cmath>

#include "host/vcl/convert.h"
#include "host/vcl/dataset_keys.h"

namespace vcl::dataset {

namespace {

// Numbers that are whole as 'I' and their integer, other numbers as 'R' and
// their bits, texts as 'S', their length and their bytes, nulls as 'N'.
void EncodeNumber(std::string& out, long double value) {
  // Only a whole value below about 9.2e18 in magnitude fits an int64_t, and it encodes exactly
  // like EncodeInt, so 5.0 matches 5. A value like 2.5 keeps its double bits, in native byte
  // order.
  if (value == std::trunc(value) && std::fabs(value) < 9.2e18L) {
    const int64_t i = static_cast<int64_t>(value);
    out += 'I';
    out.append(reinterpret_cast<const char*>(&i), sizeof i);
    return;
  }
  const double d = static_cast<double>(value);
  out += 'R';
  out.append(reinterpret_cast<const char*>(&d), sizeof d);
}

void EncodeInt(std::string& out, int64_t i) {
  out += 'I';
  out.append(reinterpret_cast<const char*>(&i), sizeof i);
}

void EncodeText(std::string& out, std::string_view text) {
  out += 'S';
  // The length prefix keeps values from running into each other when several columns are
  // concatenated: "ab","c" and "a","bc" encode differently.
  const uint32_t n = static_cast<uint32_t>(text.size());
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
  out.append(text);
}

void EncodeRowValue(std::string& out, const Column& col, uint32_t row) {
  // Nulls are checked before the storage kind, so they match a null key in any column.
  if (col.IsNull(row)) {
    out += 'N';
    return;
  }
  switch (col.Kind()) {
    case Storage::kInt:
      if (col.Type() == TFieldType::ftCurrency) {
        const int64_t s = col.Int(row);
        // A whole currency amount encodes as its integer (50000 gives I 5); otherwise 12500 gives
        // the real 1.25, the same as 1.25 in a double column.
        if (s % 10000 == 0) {
          EncodeInt(out, s / 10000);
        } else {
          EncodeNumber(out, static_cast<double>(s) / 10000.0);
        }
      } else {
        EncodeInt(out, col.Int(row));
      }
      break;
    case Storage::kReal:
      EncodeNumber(out, col.Real(row));
      break;
    case Storage::kText:
      EncodeText(out, col.Text(row));
      break;
  }
}

}  // namespace

void EncodeKeyValue(std::string& out, const Column& col, const Variant& key) {
  if (VarIsNull(key)) {
    out += 'N';
    return;
  }
  // A text column compares text, so any key is turned into its string form.
  if (col.Kind() == Storage::kText) {
    EncodeText(out, VarToStr(key));
    return;
  }
  if (auto* i = std::get_if<int64_t>(&key)) {
    EncodeInt(out, *i);
  } else if (auto* b = std::get_if<bool>(&key)) {
    // A bool key becomes 0 or 1, matching how boolean columns store their values; a string key on
    // a boolean column is parsed into one of these.
    EncodeInt(out, *b ? 1 : 0);
  } else if (col.Type() == TFieldType::ftBoolean) {
    EncodeInt(out, StrToBool(std::get<std::string>(key)) ? 1 : 0);
  } else {
    EncodeNumber(out, KeyAsReal(col, key));
  }
}

uint64_t LocateTable::Hash(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a, 64 bits
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  // Find takes the slot from the low bits, so the high bits are folded down into them.
  return h ^ (h >> 29);
}

void LocateTable::EncodeRow(std::string& out, const std::vector<Column>& data, uint32_t row) const {
  out.clear();
  for (int c : columns) EncodeRowValue(out, data[c], row);
}

uint32_t LocateTable::Find(const std::vector<Column>& data, std::string_view encoded, uint64_t hash,
                           size_t& slot, std::string& scratch) const {
  // The mask requires a power-of-two capacity. The probe wraps around and stops at the first free
  // slot, and the table never fills because it has at least twice as many slots as rows.
  const size_t mask = slot_hash.size() - 1;
  for (slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint32_t g = slot_group[slot];
    if (g == kEmpty) return kEmpty;
    // The stored hash is compared first; only on an equal hash is the representative row
    // re-encoded into `scratch` and compared in full.
    if (slot_hash[slot] != hash) continue;
    EncodeRow(scratch, data, representative[g]);
    if (scratch == encoded) return g;
  }
}

void LocateTable::Build(const std::vector<Column>& data, size_t row_count) {
  size_t capacity = 16;
  while (capacity < row_count * 2) capacity *= 2;
  slot_hash.assign(capacity, 0);
  slot_group.assign(capacity, kEmpty);
  std::vector<uint32_t> group_of(row_count);
  std::vector<uint32_t> sizes;
  std::string encoded, scratch;
  for (uint32_t row = 0; row < row_count; ++row) {
    EncodeRow(encoded, data, row);
    const uint64_t hash = Hash(encoded);
    size_t slot;
    // On a miss, `slot` is the free slot where the probe stopped, and the new group is placed
    // there.
    uint32_t g = Find(data, encoded, hash, slot, scratch);
    if (g == kEmpty) {
      g = static_cast<uint32_t>(representative.size());
      representative.push_back(row);
      sizes.push_back(0);
      slot_hash[slot] = hash;
      slot_group[slot] = g;
    }
    group_of[row] = g;
    ++sizes[g];
  }
  // Prefix sums of the group sizes: sizes {3,1,2} give offsets {0,3,4,6}.
  offsets.assign(sizes.size() + 1, 0);
  for (size_t g = 0; g < sizes.size(); ++g) offsets[g + 1] = offsets[g] + sizes[g];
  rows.resize(row_count);
  std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);
  // Rows are visited in ascending order, so each group holds its rows in row order.
  for (uint32_t row = 0; row < row_count; ++row) rows[fill[group_of[row]]++] = row;
  // Every group starts with generation 0.
  sorted_for.assign(sizes.size(), 0);
}

}  // namespace vcl::dataset
