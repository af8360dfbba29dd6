// The public face of the client dataset: building, fields, the cursor, the
// index, ranges and searches. The state behind it is in dataset_state.h, the
// value conversions in field_values.cc.
#include "host/vcl/client_dataset.h"

#include "host/vcl/dataset_state.h"
#include "host/vcl/exceptions.h"

namespace vcl {

// ---- Building ----

TClientDataSet::TClientDataSet() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is a complete type, because std::unique_ptr<Impl> needs the full type
// to destroy it.
TClientDataSet::~TClientDataSet() = default;

TField& TClientDataSet::AddField(const std::string& name, TFieldType type) {
  impl_->DropOpenRow();
  const int index = static_cast<int>(impl_->columns.size());
  impl_->columns.emplace_back(type);
  // The new column is sized to the rows already held, so every column keeps one slot per row; its
  // index is its position in both columns and fields.
  impl_->columns.back().Resize(impl_->rows);
  impl_->fields.emplace_back(new TField(this, index, name, type));
  // try_emplace leaves an existing entry alone, so a repeated name keeps mapping to the earlier
  // column in by_name.
  impl_->by_name.try_emplace(name, index);
  impl_->DataChanged(-1);
  return *impl_->fields.back();
}

void TClientDataSet::Reserve(size_t rows) {
  for (dataset::Column& col : impl_->columns) col.Reserve(rows);
}

void TClientDataSet::AppendRow() {
  impl_->StartRow();
  // The count goes up before the resize, so each column grows by exactly the one new row.
  ++impl_->rows;
  for (dataset::Column& col : impl_->columns) col.Resize(impl_->rows);
  impl_->RowAdded();
}

void TClientDataSet::BeginRow() {
  impl_->StartRow();
  impl_->row_open = true;
  // put_at counts the values put into the open row; EndRow compares it with the column count.
  impl_->put_at = 0;
}

void TClientDataSet::PutNull() { impl_->PutTarget().PushNull(); }
void TClientDataSet::PutInt(int64_t value) { impl_->PutTarget(dataset::Storage::kInt).PushInt(value); }
void TClientDataSet::PutReal(double value) { impl_->PutTarget(dataset::Storage::kReal).PushReal(value); }
void TClientDataSet::PutText(std::string_view value) {
  impl_->PutTarget(dataset::Storage::kText).PushText(value);
}

void TClientDataSet::EndRow() {
  // With 3 columns and 2 values put, this throws "Linha incompleta: 2 de 3 valores"; the row count
  // is not raised and row_open stays true.
  if (!impl_->row_open || impl_->put_at != impl_->columns.size()) {
    throw EDatabaseError("Linha incompleta: " + std::to_string(impl_->put_at) + " de " +
                         std::to_string(impl_->columns.size()) + " valores");
  }
  impl_->row_open = false;
  ++impl_->rows;
  impl_->RowAdded();
}

// ---- Fields ----

int TClientDataSet::FieldCount() const { return static_cast<int>(impl_->fields.size()); }

TField& TClientDataSet::Fields(int index) {
  if (index < 0 || index >= FieldCount()) {
    throw EDatabaseError("Índice de campo inválido: " + std::to_string(index));
  }
  return *impl_->fields[index];
}

TField& TClientDataSet::FieldByName(std::string_view name) {
  TField* field = FindField(name);
  if (!field) RaiseFieldNotFound(name);
  return *field;
}

// Returns null instead of throwing; FieldByName relies on that to raise its own error.
TField* TClientDataSet::FindField(std::string_view name) {
  const int c = impl_->ColumnOfRecent(name);
  return c < 0 ? nullptr : impl_->fields[c].get();
}

// ---- Cursor ----

void TClientDataSet::First() {
  impl_->Ensure();
  impl_->MoveFirst();
}

void TClientDataSet::Last() {
  Impl& m = *impl_;
  m.Ensure();
  // With lo=2 and hi=5 the cursor goes to row 4; with no visible rows it stays at lo and bof is
  // also set.
  m.cur = m.hi > m.lo ? m.hi - 1 : m.lo;
  m.eof = true;
  m.bof = m.hi <= m.lo;
}

void TClientDataSet::Next() {
  Impl& m = *impl_;
  m.Ensure();
  // Past the last visible row only eof is set, so cur still points at a visible row.
  if (m.cur + 1 < m.hi) {
    ++m.cur;
    m.bof = false;
  } else {
    m.eof = true;
  }
}

void TClientDataSet::Prior() {
  Impl& m = *impl_;
  m.Ensure();
  // The lo < hi test keeps an empty range from moving the cursor.
  if (m.cur > m.lo && m.lo < m.hi) {
    --m.cur;
    m.eof = false;
  } else {
    m.bof = true;
  }
}

bool TClientDataSet::Eof() const {
  impl_->Ensure();
  return impl_->eof;
}

bool TClientDataSet::Bof() const {
  impl_->Ensure();
  return impl_->bof;
}

int TClientDataSet::RecNo() const {
  impl_->Ensure();
  // With lo=10 and cur=12 this gives 3.
  return impl_->lo < impl_->hi ? static_cast<int>(impl_->cur - impl_->lo + 1) : 0;
}

int TClientDataSet::RecordCount() const {
  impl_->Ensure();
  return static_cast<int>(impl_->hi - impl_->lo);
}

bool TClientDataSet::IsEmpty() const { return RecordCount() == 0; }

size_t TClientDataSet::CurrentRowIndex() const { return impl_->CurrentRow(); }

// ---- Index, ranges and searches ----

void TClientDataSet::SetIndexFieldNames(const std::string& names) {
  Impl& m = *impl_;
  std::vector<int> columns = m.ResolveFields(names);
  m.index_names = names;
  // Setting the same columns again keeps a valid order, so the sort is not redone.
  if (columns != m.index_columns || !m.order_valid) {
    m.index_columns = std::move(columns);
    m.order_valid = false;
  }
  m.Ensure();
  m.lo = 0;
  m.hi = m.rows;
  m.MoveFirst();
}

const std::string& TClientDataSet::IndexFieldNames() const { return impl_->index_names; }

void TClientDataSet::SetRange(const VariantArray& start, const VariantArray& end) {
  Impl& m = *impl_;
  m.Ensure();
  m.CheckIndexKeys(start, "SetRange");
  m.CheckIndexKeys(end, "SetRange");
  const std::vector<Impl::PreparedKey> low = m.PrepareIndexKeys(start);
  const std::vector<Impl::PreparedKey> high = m.PrepareIndexKeys(end);
  const size_t from = m.LowerBound(0, m.rows, low);
  const size_t to = m.UpperBound(from, m.rows, high);
  m.lo = from;
  // An end key below the start key gives to < from; the max turns this into an empty range (lo ==
  // hi) rather than hi < lo.
  m.hi = std::max(from, to);
  m.MoveFirst();
}

void TClientDataSet::CancelRange() {
  Impl& m = *impl_;
  m.Ensure();
  const bool had_row = m.lo < m.hi;
  m.lo = 0;
  m.hi = m.rows;
  // A cursor on a visible row is also inside the full set, so only the flags are cleared.
  if (had_row) {
    // The cursor stays on its row, now among all rows.
    m.bof = m.eof = false;
  } else {
    m.MoveFirst();
  }
}

bool TClientDataSet::FindKey(const VariantArray& keys) {
  Impl& m = *impl_;
  m.Ensure();
  m.CheckIndexKeys(keys, "FindKey");
  const std::vector<Impl::PreparedKey> prepared = m.PrepareIndexKeys(keys);
  // The search stays inside the current range; the prefix comparison then rejects the lower bound
  // when no row there has equal keys, leaving cur untouched.
  const size_t p = m.LowerBound(m.lo, m.hi, prepared);
  if (p >= m.hi || m.ComparePrefix(m.RowAt(p), prepared) != 0) return false;
  m.cur = p;
  m.bof = m.eof = false;
  return true;
}

bool TClientDataSet::Locate(const std::string& fields, const VariantArray& values) {
  Impl& m = *impl_;
  m.Ensure();
  const std::vector<int> cols = m.ResolveFields(fields);
  if (cols.empty()) throw EDatabaseError("Locate: nenhum campo informado");
  VariantArray keys = values;
  // With one field and no values, the search is for a single Null; any other count mismatch throws
  // below.
  if (keys.empty() && cols.size() == 1) keys.resize(1);  // a single Null
  if (keys.size() != cols.size()) {
    throw EDatabaseError("Locate: o número de valores difere do número de campos");
  }
  return m.Locate(cols, keys);
}


}  // namespace vcl
