/*
 * Implements Column's storage. Numbers start in the 32-bit small_ array and move once, for good,
 * to ints_ or reals_ when a value cannot be held exactly. wide_ says which array is live, and
 * every push, set, resize and truncate branches on it. Nulls are a bitmap of 64-bit words with one
 * bit per row. Every row, null or not, keeps a slot in the live array, so row indexes stay
 * aligned. A text row that repeats the previous row's text reuses that row's pool ref instead of
 * interning again.
 */
#include "host/vcl/dataset_column.h"

#include <cmath>
#include <limits>

namespace vcl::dataset {

namespace {

bool FitsSmall(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// A real kept exactly in 4 bytes: a whole number in range, and not -0.
bool FitsSmall(double value) {
  // -0 is refused because int32 0 would lose its sign. NaN fails every comparison, so it goes
  // wide. 2.5 fails the trunc check.
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max() &&
         value == std::trunc(value) && !(value == 0 && std::signbit(value));
}

}  // namespace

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
  // Reached only for a value outside the listed enumerators.
  return Storage::kText;
}

bool IsDateType(TFieldType type) {
  return type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime;
}

Column::Column(TFieldType type) : type_(type), storage_(StorageOf(type)) {}
Column::Column(Column&&) noexcept = default;
Column::~Column() = default;

// The null row still takes a zero slot in the live array, keeping rows aligned across the arrays.
void Column::AppendNull() {
  PushBit(true);
  ++size_;
  if (storage_ == Storage::kText) {
    refs_.push_back(0);
  } else if (!wide_) {
    small_.push_back(0);
  } else if (storage_ == Storage::kInt) {
    ints_.push_back(0);
  } else {
    reals_.push_back(0);
  }
}

void Column::Resize(size_t rows) {
  // Growing by exactly one row is the same as appending one null.
  if (rows == size_ + 1) return AppendNull();
  nulls_.resize((rows + 63) / 64, 0);
  // New words start at zero, and then the bit of each added row is set. Growing from 3 rows to 70
  // sets bits 3–63 of word 0 and bits 0–5 of word 1.
  for (size_t row = size_; row < rows; ++row) nulls_[row >> 6] |= uint64_t{1} << (row & 63);
  size_ = rows;
  if (storage_ == Storage::kText) {
    refs_.resize(rows, 0);
  } else if (!wide_) {
    small_.resize(rows, 0);
  } else if (storage_ == Storage::kInt) {
    ints_.resize(rows, 0);
  } else {
    reals_.resize(rows, 0);
  }
}

void Column::Reserve(size_t rows) {
  nulls_.reserve((rows + 63) / 64);
  if (storage_ == Storage::kText) {
    refs_.reserve(rows);
  } else if (!wide_) {
    small_.reserve(rows);
  }
}

bool Column::HasNulls() const {
  for (uint64_t word : nulls_) {
    if (word != 0) return true;  // bits past the last row are never set
  }
  return false;
}

// Copies every narrow value, including the zeros of null rows, in row order into the wide array of
// the column's kind, then empties small_.
void Column::Widen() {
  if (storage_ == Storage::kInt) {
    for (size_t row = 0; row < size_; ++row) ints_.push_back(small_[row]);
  } else {
    for (size_t row = 0; row < size_; ++row) reals_.push_back(small_[row]);
  }
  small_.clear();
  wide_ = true;
}

template <class T>
void Column::PushNumber(ChunkedArray<T>& wide_values, T value) {
  // The value that does not fit is tested before storing, so it lands in the wide array after the
  // rows Widen copied.
  if (!wide_ && !FitsSmall(value)) Widen();
  if (wide_) {
    wide_values.push_back(value);
  } else {
    small_.push_back(static_cast<int32_t>(value));
  }
  // PushBit uses size_ before the increment to find the new row's bit.
  PushBit(false);
  ++size_;
}

void Column::PushInt(int64_t value) { PushNumber(ints_, value); }
void Column::PushReal(double value) { PushNumber(reals_, value); }

void Column::PushText(std::string_view value) {
  // Rows in a query's order often repeat the text of the row before.
  const size_t row = size_;
  // A null previous row holds ref 0 and is skipped, so its text is never compared.
  if (row > 0 && !IsNull(row - 1) && pool_.TextAt(refs_[row - 1]) == value) {
    refs_.push_back(refs_[row - 1]);
  } else {
    refs_.push_back(pool_.Intern(value));
  }
  PushBit(false);
  ++size_;
}

void Column::Truncate(size_t rows) {
  if (rows >= size_) return;
  size_ = rows;
  nulls_.resize((rows + 63) / 64);
  // Clears the bits of the dropped rows left in the last word: for 70 rows the mask keeps bits
  // 0–5. When rows is a multiple of 64, the resize has already dropped the whole word.
  if (rows & 63) nulls_.back() &= (uint64_t{1} << (rows & 63)) - 1;
  if (storage_ == Storage::kText) {
    refs_.resize(rows);
  } else if (!wide_) {
    small_.resize(rows);
  } else if (storage_ == Storage::kInt) {
    ints_.resize(rows);
  } else {
    reals_.resize(rows);
  }
}

// Clears the null bit first. A value that does not fit widens every row before this one is written
// to ints_.
void Column::SetInt(size_t row, int64_t value) {
  nulls_[row >> 6] &= ~(uint64_t{1} << (row & 63));
  if (!wide_ && FitsSmall(value)) {
    small_[row] = static_cast<int32_t>(value);
    return;
  }
  if (!wide_) Widen();
  ints_[row] = value;
}

void Column::SetReal(size_t row, double value) {
  nulls_[row >> 6] &= ~(uint64_t{1} << (row & 63));
  if (!wide_ && FitsSmall(value)) {
    small_[row] = static_cast<int32_t>(value);
    return;
  }
  if (!wide_) Widen();
  reals_[row] = value;
}

void Column::SetText(size_t row, std::string_view value) {
  nulls_[row >> 6] &= ~(uint64_t{1} << (row & 63));
  // Rows in a query's order often repeat the text of the row before.
  if (row > 0 && !IsNull(row - 1) && pool_.TextAt(refs_[row - 1]) == value) {
    refs_[row] = refs_[row - 1];
    return;
  }
  refs_[row] = pool_.Intern(value);
}

void Column::SetNull(size_t row) {
  // The storage slot is zeroed as well, so a null row always holds 0, as AppendNull leaves it.
  nulls_[row >> 6] |= uint64_t{1} << (row & 63);
  switch (storage_) {
    case Storage::kText: refs_[row] = 0; break;
    case Storage::kInt: wide_ ? void(ints_[row] = 0) : void(small_[row] = 0); break;
    case Storage::kReal: wide_ ? void(reals_[row] = 0) : void(small_[row] = 0); break;
  }
}

const TextRanks& Column::Ranks() {
  // Built from the pool on first call and kept until Changed() drops it.
  if (!ranks_) ranks_ = RankTexts(pool_);
  return *ranks_;
}

}  // namespace vcl::dataset
