// The state behind a client dataset: its columns and field objects, the
// rows in index order (sorted once per index, and not at all when the query
// already returned them in that order), the visible part of that order (the
// range) and the cursor in it, and the tables Locate builds. Whatever is
// derived from the values (order, ranks, Locate tables) is rebuilt on the
// first use after a change, so that filling rows costs no more than storing
// the values. Internal to the runtime.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/vcl/client_dataset.h"
#include "host/vcl/dataset_column.h"
#include "host/vcl/dataset_keys.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/locate_table.h"
#include "host/vcl/name_map.h"
#include "host/vcl/recent_names.h"

namespace vcl {

inline constexpr size_t kNoRow = static_cast<size_t>(-1);

[[noreturn]] void RaiseFieldNotFound(std::string_view name);

struct TClientDataSet::Impl {
  using Column = dataset::Column;
  using PreparedKey = dataset::PreparedKey;

  std::vector<std::unique_ptr<TField>> fields;
  std::vector<Column> columns;
  NameMap<int> by_name;
  size_t rows = 0;
  // The row being put (BeginRow ... EndRow): the next column to take a value.
  bool row_open = false;
  size_t put_at = 0;

  std::string index_names;
  std::vector<int> index_columns;
  std::vector<uint32_t> order;        // every row, in index order; empty: query order
  std::vector<uint32_t> position_of;  // inverse of `order`, built on demand
  bool order_valid = false;
  bool values_changed = false;        // the Locate tables and checks are stale
  uint64_t generation = 1;            // changes whenever `order` is rebuilt

  size_t lo = 0, hi = 0;  // the visible part of `order`
  size_t cur = 0;
  bool bof = true, eof = true;

  std::unordered_map<std::string, std::unique_ptr<dataset::LocateTable>> locate_tables;
  // For each list of whole-number fields Locate was asked about: the order
  // generation it was checked for and whether the rows were ascending on it.
  std::unordered_map<std::string, std::pair<uint64_t, bool>> ascending_checks;

  int ColumnOf(std::string_view name) const {
    auto it = by_name.find(name);
    return it == by_name.end() ? -1 : it->second;
  }

  // The fields last found by name (see recent_names.h).
  RecentNames<int> recent_names;

  int ColumnOfRecent(std::string_view name) {
    if (const int* column = recent_names.Find(name)) return *column;
    const int column = ColumnOf(name);
    if (column >= 0) recent_names.Remember(name, column);
    return column;
  }
  // The columns of a ";"-separated list of field names; EDatabaseError for
  // an unknown one.
  std::vector<int> ResolveFields(const std::string& names) const;

  // Marks what was derived from the values (of `column`, or of all) stale.
  void DataChanged(int column) {
    order_valid = false;
    values_changed = true;
    if (column >= 0) columns[column].Changed();
  }
  // Rebuilds the order after a change; the cursor then goes to the first row.
  void Ensure() {
    if (!order_valid) {
      BuildOrder();
      lo = 0;
      hi = rows;
      MoveFirst();
    }
  }
  void BuildOrder();
  // Whether the rows in query order are already ascending on the columns.
  bool QueryOrderAscendingOn(const std::vector<int>& cols) const;

  // The row at a position of the order.
  uint32_t RowAt(size_t position) const {
    return order.empty() ? static_cast<uint32_t>(position) : order[position];
  }
  // The first position in [from, to) whose row does not satisfy `below`
  // (rows satisfying it all come first).
  template <class Below>
  size_t FirstNotBelow(size_t from, size_t to, Below below) const {
    while (from < to) {
      const size_t mid = from + (to - from) / 2;
      if (below(RowAt(mid))) {
        from = mid + 1;
      } else {
        to = mid;
      }
    }
    return from;
  }

  void MoveFirst() {
    cur = lo;
    bof = true;
    eof = lo >= hi;
  }
  // The cursor's row in query order, kNoRow when no row is visible.
  size_t CurrentRow() {
    Ensure();
    return lo < hi ? RowAt(cur) : kNoRow;
  }
  // The column of a field at the cursor's row; null when the value is null
  // or there is no row.
  const Column* Read(int index, size_t& row) {
    row = CurrentRow();
    const Column& col = columns[index];
    if (row == kNoRow || col.IsNull(row)) return nullptr;
    return &col;
  }
  Column& ColumnAt(int index);
  // The column whose last appended row a Set* call fills.
  Column& Target(int column) {
    if (column < 0 || column >= static_cast<int>(columns.size()) || rows == 0) RaiseNoTarget(column);
    DataChanged(column);
    return columns[column];
  }
  [[noreturn]] void RaiseNoTarget(int column);
  // The column the next Put* of the open row fills, which must keep values
  // of `kind` (any column takes a null).
  Column& PutTarget() {
    if (!row_open || put_at >= columns.size()) RaisePutOutsideRow();
    return columns[put_at++];
  }
  Column& PutTarget(dataset::Storage kind) {
    Column& col = PutTarget();
    if (col.Kind() != kind) RaisePutKind(put_at - 1);
    return col;
  }
  [[noreturn]] void RaisePutOutsideRow();
  [[noreturn]] void RaisePutKind(size_t column);
  // Before a new last row: drops a row begun and not ended, and refuses a
  // row past the last a reference can number.
  void StartRow() {
    DropOpenRow();
    if (rows >= std::numeric_limits<uint32_t>::max()) {
      throw EDatabaseError("Conjunto de dados cheio");
    }
  }
  // After a new last row: every column and the dataset's state know of it.
  void RowAdded() {
    for (Column& col : columns) col.Changed();
    DataChanged(-1);
  }
  // Drops the values of a row begun and not ended.
  void DropOpenRow() {
    if (!row_open) return;
    for (Column& col : columns) col.Truncate(rows);
    row_open = false;
  }

  // ---- Searches on the order ----
  std::vector<PreparedKey> PrepareIndexKeys(const VariantArray& keys);
  // Compares a row with keys prepared for the leading `keys.size()` columns.
  int CompareOn(const std::vector<int>& cols, uint32_t row, const std::vector<PreparedKey>& keys) const;
  int ComparePrefix(uint32_t row, const std::vector<PreparedKey>& keys) const {
    return CompareOn(index_columns, row, keys);
  }
  // First position in [from, to) whose row is not below the keys.
  size_t LowerBound(size_t from, size_t to, const std::vector<PreparedKey>& keys) const;
  // First position in [from, to) whose row is above the keys.
  size_t UpperBound(size_t from, size_t to, const std::vector<PreparedKey>& keys) const;
  void CheckIndexKeys(const VariantArray& keys, const char* operation) const;

  // ---- Locate ----
  bool Locate(const std::vector<int>& cols, const VariantArray& keys);
  // Whether the rows, in the current order, are ascending on the columns
  // (checked once per order). Only plain whole-number columns qualify: for
  // them comparing and matching values agree exactly.
  bool AscendingOn(const std::vector<int>& cols);
  // Locate by binary search on rows already ascending on the fields.
  bool LocateAscending(const std::vector<int>& cols, const VariantArray& keys);
  // Locate through the hash table of the fields.
  bool LocateHashed(const std::vector<int>& cols, const VariantArray& keys);
};

}  // namespace vcl
