// One column of a client dataset: its values in the form the column's type
// keeps them (whole numbers, reals or texts), which rows are null, and the
// collation ranks of its texts, built on first use and dropped by any change.
// Internal to the runtime.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/vcl/client_dataset.h"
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

  TFieldType Type() const { return type_; }
  Storage Kind() const { return storage_; }

  // Grows (new rows null) or shrinks to `rows` rows.
  void Resize(size_t rows);
  void Reserve(size_t rows);
  size_t Size() const { return nulls_.size(); }

  bool IsNull(size_t row) const { return nulls_[row] != 0; }
  bool HasNulls() const;
  // The value of a row that is not null, in the column's own storage.
  int64_t Int(size_t row) const { return ints_[row]; }
  double Real(size_t row) const { return reals_[row]; }
  std::string_view Text(size_t row) const { return texts_[row]; }

  // Store a value (the row is no longer null) or a null.
  void SetInt(size_t row, int64_t value);
  void SetReal(size_t row, double value);
  void SetText(size_t row, std::string_view value);
  void SetNull(size_t row);

  // The collation order of the column's texts; Rank() needs Ranks() first.
  const TextRanks& Ranks();
  uint32_t Rank(size_t row) const { return ranks_->row_rank[row]; }
  // Drops what was derived from the values.
  void Changed() { ranks_.reset(); }

 private:
  TFieldType type_;
  Storage storage_;
  std::vector<int64_t> ints_;
  std::vector<double> reals_;
  std::vector<std::string> texts_;
  std::vector<uint8_t> nulls_;  // 1 where the value is null
  std::unique_ptr<TextRanks> ranks_;
};

}  // namespace vcl::dataset
