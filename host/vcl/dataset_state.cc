/*
 * Builds and searches the index order of a client dataset's rows, and raises its errors.
 * BuildOrder sorts row numbers by the index columns after a change, leaves the order empty when
 * the query rows are already ascending, and bumps the generation that cached checks and Locate
 * groups are compared against. LowerBound and UpperBound binary-search positions of the order with
 * keys prepared for the index columns. Locate uses a binary search for whole-number keys on rows
 * already ascending on the fields, and otherwise a hash table kept per list of fields. Locate
 * tables and ascending checks survive an index change but are dropped by the first BuildOrder
 * after a value change.
 */
#include "host/vcl/dataset_state.h"

#include <algorithm>
#include <numeric>

#include "host/vcl/exceptions.h"
#include "host/vcl/strings.h"

namespace vcl {

using dataset::Column;
using dataset::LocateTable;
using dataset::PreparedKey;
using dataset::Storage;

namespace {

// A name for a list of columns, keying the Locate tables and checks.
std::string ListName(const std::vector<int>& cols) {
  // The trailing ";" keeps lists apart: {1,2} gives "1;2;" and {12} gives "12;".
  std::string name;
  for (int c : cols) name += std::to_string(c) + ";";
  return name;
}

}  // namespace

void RaiseFieldNotFound(std::string_view name) {
  throw EDatabaseError("Campo '" + std::string(name) + "' não encontrado");
}

std::vector<int> TClientDataSet::Impl::ResolveFields(const std::string& names) const {
  // Blanks around names and empty items (a trailing ";") are ignored.
  std::vector<int> out;
  for (const std::string& item : Split(names, ";")) {
    const std::string name = Trim(item);
    if (name.empty()) continue;
    const int c = ColumnOf(name);
    // ColumnOf gives -1 for an unknown name, and RaiseFieldNotFound never returns.
    if (c < 0) RaiseFieldNotFound(name);
    out.push_back(c);
  }
  return out;
}

// Sorts the rows by the index fields, stably: one stable pass per field from
// the last to the first (each pass over contiguous (key, row) pairs), so that
// rows equal in every field keep their query order. Rows the query returned
// in that order already are left as they are.
void TClientDataSet::Impl::BuildOrder() {
  // Locate tables hold query row numbers and do not depend on the order, so only a value change
  // drops them; an index change alone keeps them.
  if (values_changed) {
    locate_tables.clear();
    ascending_checks.clear();
    values_changed = false;
  }
  for (Column& col : columns) col.Settle();
  // An empty order means query order, and the old inverse is dropped with it because it describes
  // the old order.
  order.clear();
  order.shrink_to_fit();
  position_of.clear();
  for (int c : index_columns) {
    // CompareRows and OrderKey need the ranks of text columns.
    if (columns[c].Kind() == Storage::kText) columns[c].Ranks();
  }
  // When the query rows are already ascending, the order stays empty and RowAt maps each position
  // to the same row.
  if (!index_columns.empty() && !QueryOrderAscendingOn(index_columns)) {
    order.resize(rows);
    std::iota(order.begin(), order.end(), 0u);
    std::vector<std::pair<uint64_t, uint32_t>> pass(rows);
    // This is a least-significant-first sort, from the last index field to the first. Each stable
    // pass keeps the order of the previous passes among equal keys. With index A;B, rows are first
    // sorted by B and then by A, so rows equal in A stay ordered by B.
    for (auto it = index_columns.rbegin(); it != index_columns.rend(); ++it) {
      Column& col = columns[*it];
      for (size_t p = 0; p < rows; ++p) pass[p] = {dataset::OrderKey(col, order[p]), order[p]};
      std::stable_sort(pass.begin(), pass.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      // Nulls get key 0, as a value may too, so a stable partition moves exactly the null rows to
      // the front and keeps their relative order.
      if (col.HasNulls()) {
        std::stable_partition(pass.begin(), pass.end(),
                              [&](const auto& e) { return col.IsNull(e.second); });
      }
      for (size_t p = 0; p < rows; ++p) order[p] = pass[p].second;
    }
  }
  order_valid = true;
  // A new generation makes AscendingOn check again and makes LocateHashed re-sort each group by
  // position.
  ++generation;
}

// The rows are compared in lexicographic order, pair by adjacent pair. The first column that
// differs decides: rows (1,5) then (1,3) fail on the second column. With no rows or one row the
// result is true.
bool TClientDataSet::Impl::QueryOrderAscendingOn(const std::vector<int>& cols) const {
  for (size_t row = 1; row < rows; ++row) {
    for (int c : cols) {
      const int cmp = dataset::CompareRows(columns[c], static_cast<uint32_t>(row - 1), static_cast<uint32_t>(row));
      if (cmp > 0) return false;
      if (cmp < 0) break;
    }
  }
  return true;
}

Column& TClientDataSet::Impl::ColumnAt(int index) {
  if (index < 0 || index >= static_cast<int>(columns.size())) {
    throw EDatabaseError("Índice de campo inválido: " + std::to_string(index));
  }
  return columns[index];
}

void TClientDataSet::Impl::RaiseNoTarget(int column) {
  // A column that does not exist reports the bad index instead of "no row".
  ColumnAt(column);  // raises for a column that does not exist
  throw EDatabaseError("Nenhuma linha para preencher");
}

void TClientDataSet::Impl::RaisePutOutsideRow() {
  // An open row means too many values were put; a closed row means a Put came with no row begun.
  throw EDatabaseError(row_open ? "Valores demais para a linha" : "Nenhuma linha para preencher");
}

void TClientDataSet::Impl::RaisePutKind(size_t column) {
  throw EDatabaseError("Valor de outro tipo para o campo '" + fields[column]->FieldName() + "'");
}

// This reads index_columns[i] unchecked, so it relies on CheckIndexKeys having rejected more keys
// than index fields.
std::vector<PreparedKey> TClientDataSet::Impl::PrepareIndexKeys(const VariantArray& keys) {
  std::vector<PreparedKey> out;
  for (size_t i = 0; i < keys.size(); ++i) {
    out.push_back(dataset::PrepareKey(columns[index_columns[i]], keys[i]));
  }
  return out;
}

// Only the first keys.size() columns are compared, so fewer keys match a whole group of rows
// sharing that prefix. cols needs at least that many entries.
int TClientDataSet::Impl::CompareOn(const std::vector<int>& cols, uint32_t row,
                                    const std::vector<PreparedKey>& keys) const {
  for (size_t i = 0; i < keys.size(); ++i) {
    const int c = dataset::CompareRowKey(columns[cols[i]], row, keys[i]);
    if (c != 0) return c;
  }
  return 0;
}

size_t TClientDataSet::Impl::LowerBound(size_t from, size_t to,
                                        const std::vector<PreparedKey>& keys) const {
  // In index order, rows below the keys come first. For the values 1, 2, 2, 3 and the key 2,
  // LowerBound gives 1 and UpperBound gives 3, which bounds the equal rows.
  return FirstNotBelow(from, to, [&](uint32_t row) { return ComparePrefix(row, keys) < 0; });
}

size_t TClientDataSet::Impl::UpperBound(size_t from, size_t to,
                                        const std::vector<PreparedKey>& keys) const {
  return FirstNotBelow(from, to, [&](uint32_t row) { return ComparePrefix(row, keys) <= 0; });
}

void TClientDataSet::Impl::CheckIndexKeys(const VariantArray& keys, const char* operation) const {
  if (index_columns.empty()) {
    throw EDatabaseError(std::string(operation) + ": o conjunto de dados não tem índice");
  }
  if (keys.size() > index_columns.size()) {
    throw EDatabaseError(std::string(operation) + ": mais valores que campos no índice");
  }
}

bool TClientDataSet::Impl::Locate(const std::vector<int>& cols, const VariantArray& keys) {
  // Any other key kind, such as a real or a text, goes to the hash table.
  const bool whole_keys = std::all_of(keys.begin(), keys.end(), [](const Variant& v) {
    return VarIsNull(v) || std::holds_alternative<int64_t>(v);
  });
  if (whole_keys && AscendingOn(cols)) return LocateAscending(cols, keys);
  return LocateHashed(cols, keys);
}

bool TClientDataSet::Impl::AscendingOn(const std::vector<int>& cols) {
  for (int c : cols) {
    if (columns[c].Kind() != Storage::kInt || columns[c].Type() == TFieldType::ftCurrency) return false;
  }
  // The check is cached per list of fields and redone only after the order's generation changes.
  auto& check = ascending_checks[ListName(cols)];
  if (check.first != generation) {
    bool ascending = true;
    // This walks positions of the current order through RowAt, not query rows, and stops at the
    // first descending pair.
    for (size_t p = 1; p < rows && ascending; ++p) {
      for (int c : cols) {
        const int cmp = dataset::CompareRows(columns[c], RowAt(p - 1), RowAt(p));
        if (cmp < 0) break;
        if (cmp > 0) ascending = false;
        if (cmp != 0) break;
      }
    }
    check = {generation, ascending};
  }
  return check.second;
}

bool TClientDataSet::Impl::LocateAscending(const std::vector<int>& cols, const VariantArray& keys) {
  std::vector<PreparedKey> prepared;
  // One key is read per column, so keys needs at least cols.size() entries.
  for (size_t i = 0; i < cols.size(); ++i) prepared.push_back(dataset::PrepareKey(columns[cols[i]], keys[i]));
  auto compare = [&](uint32_t row) { return CompareOn(cols, row, prepared); };
  // The search covers only the visible range [lo, hi). It lands on the first matching position, so
  // duplicates put the cursor on the earliest one in index order.
  const size_t p = FirstNotBelow(lo, hi, [&](uint32_t row) { return compare(row) < 0; });
  if (p >= hi || compare(RowAt(p)) != 0) return false;
  // cur holds a position in the order, not a row number.
  cur = p;
  bof = eof = false;
  return true;
}

bool TClientDataSet::Impl::LocateHashed(const std::vector<int>& cols, const VariantArray& keys) {
  std::string key;
  for (size_t i = 0; i < cols.size(); ++i) dataset::EncodeKeyValue(key, columns[cols[i]], keys[i]);
  // A list's table is built on its first Locate and reused until BuildOrder drops it after a value
  // change.
  auto& table = locate_tables[ListName(cols)];
  if (!table) {
    table = std::make_unique<LocateTable>();
    table->columns = cols;
    table->Build(columns, rows);
  }
  size_t slot;
  std::string scratch;
  const uint32_t group = table->Find(columns, key, LocateTable::Hash(key), slot, scratch);
  if (group == LocateTable::kEmpty) return false;

  // Positions in the current order (the row itself in query order): the
  // group's rows are kept sorted by them.
  if (!order.empty() && position_of.size() != rows) {
    // The inverse is built only when there is an order and it is stale. BuildOrder clears it, so
    // the size check catches that.
    position_of.assign(rows, 0);
    for (size_t p = 0; p < rows; ++p) position_of[order[p]] = static_cast<uint32_t>(p);
  }
  auto position = [&](uint32_t row) -> size_t { return order.empty() ? row : position_of[row]; };
  auto begin = table->rows.begin() + table->offsets[group];
  auto end = table->rows.begin() + table->offsets[group + 1];
  // Each group is sorted by position lazily, once per generation, so it follows the current index.
  if (table->sorted_for[group] != generation) {
    std::sort(begin, end, [&](uint32_t a, uint32_t b) { return position(a) < position(b); });
    table->sorted_for[group] = generation;
  }
  // This finds the group's first row at or after lo. For example, with positions 1, 4, 7 and range
  // [3, 6), the cursor goes to 4; with hi = 4 nothing is found.
  auto first = std::partition_point(begin, end, [&](uint32_t row) { return position(row) < lo; });
  if (first == end || position(*first) >= hi) return false;
  cur = position(*first);
  bof = eof = false;
  return true;
}

}  // namespace vcl
