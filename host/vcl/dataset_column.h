// One column of a client dataset, stored compactly: nulls as bits, whole
// numbers and dates in 4 bytes while every value fits (8 once one does not),
// other numbers in 8, texts as a 4-byte reference into the column's pool of
// distinct texts. Arrays grow in blocks, never by copying. The collation
// ranks of the texts are built on first use and dropped by any change.
// Internal to the runtime.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "host/vcl/chunked_array.h"
#include "host/vcl/client_dataset.h"
#include "host/vcl/text_pool.h"
#include "host/vcl/text_ranks.h"

namespace vcl::dataset {

// How a column keeps its values.
enum class Storage { kInt, kReal, kText };

// Whole numbers: SMALLINT, INTEGER, BIGINT, currency (scaled by 10 000) and
// booleans (0 or 1); reals: floats and every date and time; texts: strings
// and blobs.
Storage StorageOf(TFieldType type);
bool IsDateType(TFieldType type);

class Column {
 public:
  explicit Column(TFieldType type);
  Column(Column&&) noexcept;
  ~Column();

  TFieldType Type() const { return type_; }
  Storage Kind() const { return storage_; }

  // Grows to `rows` rows, the new ones null.
  void Resize(size_t rows);
  void Reserve(size_t rows);
  size_t Size() const { return size_; }

  bool IsNull(size_t row) const { return (nulls_[row >> 6] >> (row & 63)) & 1; }
  bool HasNulls() const;
  // The value of a row that is not null, in the column's own storage.
  // Each read also asks the cache for the values a few rows ahead: rows are
  // mostly read forward, many columns at a time, and without it every value
  // of a large dataset would wait on memory.
  int64_t Int(size_t row) const {
    if (row + kAhead < size_) __builtin_prefetch(wide_ ? At(ints_, row + kAhead) : At(small_, row + kAhead));
    return wide_ ? ints_[row] : small_[row];
  }
  double Real(size_t row) const {
    if (row + kAhead < size_) __builtin_prefetch(wide_ ? At(reals_, row + kAhead) : At(small_, row + kAhead));
    return wide_ ? reals_[row] : small_[row];
  }
  std::string_view Text(size_t row) const {
    if (row + kAhead < size_) __builtin_prefetch(&refs_[row + kAhead]);
    if (row + kAhead / 4 < size_) __builtin_prefetch(pool_.EntryOf(refs_[row + kAhead / 4]));
    return pool_.TextAt(refs_[row]);
  }
  // The id of a row's text in the pool, and the texts by id.
  uint32_t TextId(size_t row) const { return pool_.IdOf(refs_[row]); }
  const TextPool& Texts() const { return pool_; }

  // Add a value (or a null) as a new last row: how a query's rows are added,
  // each value written once.
  void PushNull() { AppendNull(); }
  void PushInt(int64_t value);
  void PushReal(double value);
  void PushText(std::string_view value);
  // Drops the rows from `rows` on (a row whose filling was not finished).
  void Truncate(size_t rows);

  // Store a value (the row is no longer null) or a null.
  void SetInt(size_t row, int64_t value);
  void SetReal(size_t row, double value);
  void SetText(size_t row, std::string_view value);
  void SetNull(size_t row);

  // The collation order of the column's texts; Rank() needs Ranks() first.
  const TextRanks& Ranks();
  uint32_t Rank(size_t row) const { return ranks_->rank_of[TextId(row)]; }
  // Drops what was derived from the values.
  void Changed() { ranks_.reset(); }
  // No more rows are expected for now: frees what only adding rows needs.
  void Settle() { pool_.DropLookup(); }

 private:
  static constexpr size_t kAhead = 32;
  template <class T>
  static const void* At(const ChunkedArray<T>& values, size_t row) { return &values[row]; }

  void AppendNull();
  // The null bit of a new last row.
  void PushBit(bool null) {
    if ((size_ & 63) == 0) {
      nulls_.push_back(null);
    } else if (null) {
      nulls_.back() |= uint64_t{1} << (size_ & 63);
    }
  }
  // Adds a number: in 4 bytes while every value fits, else in `wide_values`.
  template <class T>
  void PushNumber(ChunkedArray<T>& wide_values, T value);
  // Moves the values from 4 to 8 bytes.
  void Widen();

  TFieldType type_;
  Storage storage_;
  size_t size_ = 0;
  std::vector<uint64_t> nulls_;  // a set bit per null row
  bool wide_ = false;
  ChunkedArray<int32_t> small_;  // numbers while every value fits in 4 bytes
  ChunkedArray<int64_t> ints_;   // whole numbers after that
  ChunkedArray<double> reals_;   // other numbers after that
  ChunkedArray<TextPool::Ref> refs_;  // texts: where each row's is in the pool
  TextPool pool_;
  std::unique_ptr<TextRanks> ranks_;
};

}  // namespace vcl::dataset
