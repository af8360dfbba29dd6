// The conversions between a field's stored value and what its readers ask
// for (TField::As*), and between what the data layer stores and the column's
// own storage (TClientDataSet::Set*).
#include <cmath>

#include "host/vcl/client_dataset.h"
#include "host/vcl/convert.h"
#include "host/vcl/dataset_state.h"
#include "host/vcl/format_settings.h"

namespace vcl {

using dataset::Column;
using dataset::IsDateType;
using dataset::Storage;

namespace {

// The exact decimal text of a currency amount in the general number form.
std::string CurrencyToStr(Currency value) {
  const bool negative = value.scaled < 0;
  // The magnitude is taken in uint64_t, so negating even the most negative scaled amount cannot
  // overflow.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value.scaled) : static_cast<uint64_t>(value.scaled);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / 10000);
  std::string fraction = std::to_string(magnitude % 10000);
  // The fraction is padded to four digits, then its zeros are trimmed from the right: a scaled
  // amount of 12500 gives "1", then "2500", then "25", giving 1,25 with a comma separator. 5
  // becomes "0005", giving 0,0005.
  fraction.insert(0, 4 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // A whole amount gets no separator at all.
  if (!fraction.empty()) out += FormatSettings().DecimalSeparator + fraction;
  return out;
}

}  // namespace

// ---- TField ----

bool TField::IsNull() const {
  size_t row;
  // Read returns null for a null value; otherwise it returns the column and sets `row` to the
  // stored row.
  return owner_->impl_->Read(index_, row) == nullptr;
}

int64_t TField::AsLargeInt() const {
  size_t row;
  const Column* col = owner_->impl_->Read(index_, row);
  if (!col) return 0;
  switch (col->Kind()) {
    case Storage::kInt:
      // Currency holds the amount times 10000 and is rounded half away from zero: 12500 gives 1
      // and 15000 gives 2.
      if (col->Type() == TFieldType::ftCurrency) return std::llround(col->Int(row) / 10000.0);
      return col->Int(row);
    case Storage::kReal:
      // For date types the time of day is dropped by truncation toward zero, so 45000.75 gives
      // 45000; other reals are rounded.
      if (IsDateType(col->Type())) return static_cast<int64_t>(std::trunc(col->Real(row)));
      return std::llround(col->Real(row));
    case Storage::kText:
      return StrToInt64(std::string(col->Text(row)));
  }
  return 0;
}

int TField::AsInteger() const { return static_cast<int>(AsLargeInt()); }

double TField::AsFloat() const {
  size_t row;
  const Column* col = owner_->impl_->Read(index_, row);
  if (!col) return 0;
  switch (col->Kind()) {
    case Storage::kInt:
      if (col->Type() == TFieldType::ftCurrency) return col->Int(row) / 10000.0;
      return static_cast<double>(col->Int(row));
    case Storage::kReal:
      return col->Real(row);
    case Storage::kText:
      return StrToFloat(std::string(col->Text(row)));
  }
  return 0;
}

Currency TField::AsCurrency() const {
  size_t row;
  const Column* col = owner_->impl_->Read(index_, row);
  if (!col) return Currency{};
  // A currency column's scaled integer is copied as is, with no trip through double.
  if (col->Type() == TFieldType::ftCurrency) return Currency{col->Int(row)};
  // Other integer columns are scaled up: 7 is stored as 70000.
  if (col->Kind() == Storage::kInt) return Currency{col->Int(row) * 10000};
  return Currency::FromDouble(AsFloat());
}

TDateTime TField::AsDateTime() const {
  size_t row;
  const Column* col = owner_->impl_->Read(index_, row);
  if (!col) return 0;
  // Text is read as a short date. Integer columns go through AsFloat, so a currency value yields
  // its amount as a day count.
  if (col->Kind() == Storage::kText) return StrToDate(std::string(col->Text(row)));
  return AsFloat();
}

std::string TField::AsString() const {
  size_t row;
  const Column* col = owner_->impl_->Read(index_, row);
  if (!col) return "";
  // The choice follows the declared field type, not the storage kind.
  switch (col->Type()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      return IntToStr(col->Int(row));
    case TFieldType::ftBoolean:
      // These are the same words SetBoolean writes to a text column.
      return col->Int(row) ? "True" : "False";
    case TFieldType::ftCurrency:
      return CurrencyToStr(Currency{col->Int(row)});
    case TFieldType::ftFloat:
      return FloatToStr(col->Real(row));
    case TFieldType::ftDate:
      return DateToStr(col->Real(row));
    case TFieldType::ftTime:
      // Only the time of day is shown.
      return FormatDateTime("hh:nn:ss", col->Real(row));
    case TFieldType::ftDateTime:
      return DateTimeToStr(col->Real(row));
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftBlob:
      return std::string(col->Text(row));
  }
  return "";
}

bool TField::AsBoolean() const {
  size_t row;
  const Column* col = owner_->impl_->Read(index_, row);
  if (!col) return false;
  switch (col->Kind()) {
    case Storage::kInt: return col->Int(row) != 0;
    case Storage::kReal: return col->Real(row) != 0;
    case Storage::kText: return StrToBool(std::string(col->Text(row)));
  }
  return false;
}

Variant TField::AsVariant() const {
  size_t row;
  const Column* col = owner_->impl_->Read(index_, row);
  if (!col) return Null{};
  switch (col->Type()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      return col->Int(row);
    case TFieldType::ftBoolean:
      return col->Int(row) != 0;
    case TFieldType::ftCurrency:
      // Currency comes back as a double amount: 12500 gives 1.25.
      return col->Int(row) / 10000.0;
    case TFieldType::ftFloat:
      return col->Real(row);
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      // Wrapping the value keeps it a date, so VarToStr formats it as one.
      return DateTimeValue{col->Real(row)};
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftBlob:
      return std::string(col->Text(row));
  }
  return Null{};
}
// ---- TClientDataSet: filling the last appended row ----

void TClientDataSet::SetNull(int column) { impl_->Target(column).SetNull(impl_->rows - 1); }

// Like every setter below, this one writes the last appended row, so AppendRow must come first.
void TClientDataSet::SetInteger(int column, int64_t value) {
  Column& col = impl_->Target(column);
  const size_t row = impl_->rows - 1;
  switch (col.Kind()) {
    case Storage::kInt:
      // 3 is stored as 30000 in a currency column; a boolean column stores any nonzero value as 1.
      if (col.Type() == TFieldType::ftCurrency) value *= 10000;
      if (col.Type() == TFieldType::ftBoolean) value = value != 0;
      col.SetInt(row, value);
      break;
    case Storage::kReal: col.SetReal(row, static_cast<double>(value)); break;
    case Storage::kText: col.SetText(row, IntToStr(value)); break;
  }
}

void TClientDataSet::SetFloat(int column, double value) {
  Column& col = impl_->Target(column);
  const size_t row = impl_->rows - 1;
  switch (col.Kind()) {
    case Storage::kInt:
      if (col.Type() == TFieldType::ftCurrency) {
        col.SetInt(row, Currency::FromDouble(value).scaled);
      } else if (col.Type() == TFieldType::ftBoolean) {
        col.SetInt(row, value != 0);
      } else {
        // Other integer columns round half away from zero: 2.5 is stored as 3.
        col.SetInt(row, std::llround(value));
      }
      break;
    case Storage::kReal: col.SetReal(row, value); break;
    case Storage::kText: col.SetText(row, FloatToStr(value)); break;
  }
}

void TClientDataSet::SetCurrency(int column, Currency value) {
  Column& col = impl_->Target(column);
  const size_t row = impl_->rows - 1;
  switch (col.Kind()) {
    case Storage::kInt:
      if (col.Type() == TFieldType::ftCurrency) {
        col.SetInt(row, value.scaled);
      } else if (col.Type() == TFieldType::ftBoolean) {
        col.SetInt(row, value.scaled != 0);
      } else {
        col.SetInt(row, std::llround(value.ToDouble()));
      }
      break;
    case Storage::kReal: col.SetReal(row, value.ToDouble()); break;
    case Storage::kText: col.SetText(row, CurrencyToStr(value)); break;
  }
}

void TClientDataSet::SetDateTime(int column, TDateTime value) {
  Column& col = impl_->Target(column);
  const size_t row = impl_->rows - 1;
  switch (col.Kind()) {
    // An integer column takes the day count: a currency column stores it times 10000, and any
    // other integer column stores it rounded.
    case Storage::kInt: SetFloat(column, value); break;
    case Storage::kReal: col.SetReal(row, value); break;
    // At midnight DateTimeToStr writes only the date.
    case Storage::kText: col.SetText(row, DateTimeToStr(value)); break;
  }
}

void TClientDataSet::SetString(int column, std::string_view value) {
  Column& col = impl_->Target(column);
  const size_t row = impl_->rows - 1;
  switch (col.Kind()) {
    case Storage::kInt: {
      const std::string text(value);
      if (col.Type() == TFieldType::ftCurrency) {
        col.SetInt(row, Currency::FromDouble(StrToFloat(text)).scaled);
      } else if (col.Type() == TFieldType::ftBoolean) {
        col.SetInt(row, StrToBool(text));
      } else {
        col.SetInt(row, StrToInt64(text));
      }
      break;
    }
    case Storage::kReal: {
      const std::string text(value);
      TDateTime date;
      // A date column tries the short date format first and falls back to a number only when that
      // fails.
      col.SetReal(row, IsDateType(col.Type()) && TryStrToDate(text, date) ? date : StrToFloat(text));
      break;
    }
    case Storage::kText: col.SetText(row, value); break;
  }
}

void TClientDataSet::SetBoolean(int column, bool value) {
  Column& col = impl_->Target(column);
  const size_t row = impl_->rows - 1;
  switch (col.Kind()) {
    case Storage::kInt:
      // True in a currency column is the amount 1, which is 10000 scaled.
      col.SetInt(row, col.Type() == TFieldType::ftCurrency ? (value ? 10000 : 0) : (value ? 1 : 0));
      break;
    case Storage::kReal: col.SetReal(row, value ? 1 : 0); break;
    case Storage::kText: col.SetText(row, value ? "True" : "False"); break;
  }
}

// Bytes follow the string path: text columns keep them unchanged, and other columns parse them.
void TClientDataSet::SetBytes(int column, std::string_view bytes) { SetString(column, bytes); }

}  // namespace vcl
