#include "host/vcl/dataset_column.h"

#include <algorithm>

namespace vcl::dataset {

Storage StorageOf(TFieldType type) {
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftCurrency:
    case TFieldType::ftBoolean:
      return Storage::kInt;
    case TFieldType::ftFloat:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      return Storage::kReal;
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftBlob:
      return Storage::kText;
  }
  return Storage::kText;
}

bool IsDateType(TFieldType type) {
  return type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime;
}

Column::Column(TFieldType type) : type_(type), storage_(StorageOf(type)) {}

void Column::Resize(size_t rows) {
  nulls_.resize(rows, 1);
  switch (storage_) {
    case Storage::kInt: ints_.resize(rows, 0); break;
    case Storage::kReal: reals_.resize(rows, 0); break;
    case Storage::kText: texts_.resize(rows); break;
  }
}

void Column::Reserve(size_t rows) {
  nulls_.reserve(rows);
  switch (storage_) {
    case Storage::kInt: ints_.reserve(rows); break;
    case Storage::kReal: reals_.reserve(rows); break;
    case Storage::kText: texts_.reserve(rows); break;
  }
}

bool Column::HasNulls() const { return std::find(nulls_.begin(), nulls_.end(), 1) != nulls_.end(); }

void Column::SetInt(size_t row, int64_t value) {
  nulls_[row] = 0;
  ints_[row] = value;
}

void Column::SetReal(size_t row, double value) {
  nulls_[row] = 0;
  reals_[row] = value;
}

void Column::SetText(size_t row, std::string_view value) {
  nulls_[row] = 0;
  texts_[row].assign(value);
}

void Column::SetNull(size_t row) {
  nulls_[row] = 1;
  switch (storage_) {
    case Storage::kInt: ints_[row] = 0; break;
    case Storage::kReal: reals_[row] = 0; break;
    case Storage::kText: texts_[row].clear(); break;
  }
}

const TextRanks& Column::Ranks() {
  if (!ranks_) ranks_ = RankTexts(*this);
  return *ranks_;
}

}  // namespace vcl::dataset
