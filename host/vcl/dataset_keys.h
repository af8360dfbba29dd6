// Comparing a column's values: row with row (the index sort, the ascending
// check of Locate) and row with a search key (ranges, FindKey, Locate by
// halves). Nulls come before every value; texts compare by collation rank;
// a key is first prepared for its column so that each comparison costs a
// number comparison. Internal to the runtime.
#pragma once

#include <cstdint>

#include "host/vcl/dataset_column.h"
#include "host/vcl/variant.h"

namespace vcl::dataset {

// Negative, zero or positive as row a's value lies below, at or above row
// b's. Text columns need their ranks built.
int CompareRows(const Column& col, uint32_t a, uint32_t b);

// An unsigned key ordering the column's non-null values as CompareRows does
// (nulls get 0 and are put first separately). Text columns need their ranks.
uint64_t OrderKey(const Column& col, uint32_t row);

// Whole-number keys in a column's units, wide enough for an int64 times
// 10 000; 32-bit targets have no 128-bit integer, and a long double holds
// every int64 exactly.
#if defined(__SIZEOF_INT128__)
using WholeKey = __int128;
#else
using WholeKey = long double;
#endif

struct PreparedKey {
  bool null = false;
  bool exact = false;     // integer columns: compare `whole` exactly
  WholeKey whole = 0;     // in the column's units (currency: ten-thousandths)
  long double approx = 0; // integer columns, when the key is not whole
  double real = 0;        // real columns
  uint64_t rank2 = 0;     // text columns: twice the rank, odd between ranks
};

// The key as the column compares it: numbers and texts converted to the
// column's type (dates from their text), texts placed among the ranks.
PreparedKey PrepareKey(Column& col, const Variant& key);

// Negative, zero or positive as the row's value lies below, at or above the key.
int CompareRowKey(const Column& col, uint32_t row, const PreparedKey& k);

// A key as a real number for a real or integer column: dates from their
// text, other texts strictly (EConvertError).
double KeyAsReal(const Column& col, const Variant& key);

}  // namespace vcl::dataset
