/*
 * Compares rows of a Column with each other or with a search key, and maps a row to an unsigned
 * 64-bit key whose order follows the row order. Nulls sort before every value. PrepareKey converts
 * a Variant once into a form that fits the column's storage: an exact whole number, a long double,
 * a real or a doubled text rank. CompareRowKey then compares rows against that form. Text columns
 * compare by collation rank, so Ranks() must be built before CompareRows, OrderKey or
 * CompareRowKey on them; PrepareKey builds it for text columns.
 */
#include "host/vcl/dataset_keys.h"

#include <cstring>

#include "host/vcl/convert.h"
#include "host/vcl/exceptions.h"

namespace vcl::dataset {

namespace {

bool TryStrToInt64(const std::string& text, int64_t& value) {
  try {
    value = StrToInt64(text);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

template <class T>
int Sign(T a, T b) {
  // Uses only '<', so a NaN compares equal to everything.
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int CompareRows(const Column& col, uint32_t a, uint32_t b) {
  const bool na = col.IsNull(a), nb = col.IsNull(b);
  // Two nulls are equal, and a null sorts before any value.
  if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
  switch (col.Kind()) {
    case Storage::kInt: return Sign(col.Int(a), col.Int(b));
    case Storage::kReal: return Sign(col.Real(a), col.Real(b));
    case Storage::kText: return Sign(col.Rank(a), col.Rank(b));
  }
  return 0;
}

uint64_t OrderKey(const Column& col, uint32_t row) {
  if (col.IsNull(row)) return 0;
  switch (col.Kind()) {
    case Storage::kInt:
      // Flipping the sign bit turns int64 order into unsigned order: -1 maps to 0x7FFF...FF and 0
      // to 0x8000...00.
      return static_cast<uint64_t>(col.Int(row)) ^ (uint64_t{1} << 63);
    case Storage::kReal: {
      double v = col.Real(row);
      if (v == 0) v = 0;  // -0 sorts with 0
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      // Negative reals get every bit flipped, so a larger magnitude sorts lower. Positive reals
      // get the sign bit set, so they sort above all negatives. 1.0 (0x3FF0...) becomes 0xBFF0...,
      // and -1.0 (0xBFF0...) becomes 0x400F....
      return (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
    }
    case Storage::kText:
      return col.Rank(row);
  }
  return 0;
}

// Text is tried as a date first for date columns, and otherwise goes to StrToFloat, which throws
// EConvertError on bad text.
double KeyAsReal(const Column& col, const Variant& key) {
  if (auto* i = std::get_if<int64_t>(&key)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&key)) return *d;
  if (auto* t = std::get_if<DateTimeValue>(&key)) return t->value;
  if (auto* b = std::get_if<bool>(&key)) return *b ? 1 : 0;
  const std::string& s = std::get<std::string>(key);
  TDateTime date;
  if (IsDateType(col.Type()) && TryStrToDate(s, date)) return date;
  return StrToFloat(s);
}

PreparedKey PrepareKey(Column& col, const Variant& key) {
  PreparedKey k;
  if (VarIsNull(key)) {
    k.null = true;
    return k;
  }
  switch (col.Kind()) {
    case Storage::kInt: {
      const bool currency = col.Type() == TFieldType::ftCurrency;
      const bool boolean = col.Type() == TFieldType::ftBoolean;
      // Currency is stored scaled by 10 000, so the key is scaled the same way: an integer key of
      // 5 becomes 50000.
      const WholeKey unit = currency ? 10000 : 1;
      if (auto* i = std::get_if<int64_t>(&key)) {
        k.exact = true;
        k.whole = static_cast<WholeKey>(*i) * unit;
      } else if (auto* b = std::get_if<bool>(&key)) {
        k.exact = true;
        k.whole = (*b ? 1 : 0) * unit;
      } else {
        int64_t parsed;
        const std::string* s = std::get_if<std::string>(&key);
        // Plain integer text is parsed exactly, keeping 64-bit values that a double would round.
        // Currency text such as "1,25" takes the approximate route and becomes 12500.
        if (s && !currency && !boolean && TryStrToInt64(*s, parsed)) {
          k.exact = true;
          k.whole = parsed;
        } else if (s && boolean) {
          k.exact = true;
          k.whole = StrToBool(*s) ? 1 : 0;
        } else {
          k.approx = static_cast<long double>(KeyAsReal(col, key)) * static_cast<long double>(unit);
        }
      }
      break;
    }
    case Storage::kReal:
      k.real = KeyAsReal(col, key);
      break;
    case Storage::kText:
      // Rows compare as 2*rank, so an even rank2 matches a pool text and an odd one falls between
      // two texts.
      k.rank2 = col.Ranks().DoubledRankOf(col.Texts(), VarToStr(key));
      break;
  }
  return k;
}

int CompareRowKey(const Column& col, uint32_t row, const PreparedKey& k) {
  // A null row equals a null key and sorts before any other key.
  if (col.IsNull(row)) return k.null ? 0 : -1;
  if (k.null) return 1;
  switch (col.Kind()) {
    case Storage::kInt:
      if (k.exact) return Sign<WholeKey>(col.Int(row), k.whole);
      return Sign<long double>(col.Int(row), k.approx);
    case Storage::kReal:
      return Sign<long double>(col.Real(row), k.real);
    case Storage::kText:
      return Sign<uint64_t>(2 * static_cast<uint64_t>(col.Rank(row)), k.rank2);
  }
  return 0;
}

}  // namespace vcl::dataset
