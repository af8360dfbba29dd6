// Rows grouped by their values in a list of fields, for Locate on fields the
// rows are not ordered by: an open-addressing hash table from the encoded
// values to a group, and the rows of each group side by side. Values encode
// so that 5 in a SMALLINT, a BIGINT, a NUMERIC or a DOUBLE column all match
// the key 5. Internal to the runtime.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/vcl/dataset_column.h"
#include "host/vcl/variant.h"

namespace vcl::dataset {

// Appends the encoding of a search key for the column.
void EncodeKeyValue(std::string& out, const Column& col, const Variant& key);

struct LocateTable {
  std::vector<int> columns;
  std::vector<uint64_t> slot_hash;
  std::vector<uint32_t> slot_group;     // kEmpty when the slot is free
  std::vector<uint32_t> representative; // a row of each group
  std::vector<uint32_t> offsets;        // group g holds rows[offsets[g], offsets[g+1])
  std::vector<uint32_t> rows;           // by group; within it by position once sorted
  std::vector<uint64_t> sorted_for;     // the index generation each group was sorted for

  static constexpr uint32_t kEmpty = static_cast<uint32_t>(-1);

  static uint64_t Hash(std::string_view bytes);

  // Groups the first `row_count` rows of `data` by `columns`.
  void Build(const std::vector<Column>& data, size_t row_count);

  // The group of the encoded values, or kEmpty; `slot` receives where the
  // probe stopped.
  uint32_t Find(const std::vector<Column>& data, std::string_view encoded, uint64_t hash,
                size_t& slot, std::string& scratch) const;

 private:
  void EncodeRow(std::string& out, const std::vector<Column>& data, uint32_t row) const;
};

}  // namespace vcl::dataset
