// Search keys compared with the values of every numeric column type.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>

#include "host/vcl/client_dataset.h"
#include "host/vcl/format_settings.h"

namespace vcl {
namespace {

TEST(DatasetKeys, IntegerKeysMatchEveryNumericColumnType) {
  TClientDataSet ds;
  const TFieldType types[] = {TFieldType::ftSmallint, TFieldType::ftInteger, TFieldType::ftLargeint,
                              TFieldType::ftCurrency, TFieldType::ftFloat};
  for (TFieldType t : types) ds.AddField("F" + std::to_string(static_cast<int>(t)), t);
  // Rows 0, 1 and 2 hold 3, 1 and 2 in every column, so the query order is not ascending and each
  // index orders the rows as 1, 2, 0.
  for (int64_t v : {3, 1, 2}) {
    ds.AppendRow();
    for (int c = 0; c < ds.FieldCount(); ++c) ds.SetInteger(c, v);
  }
  for (int c = 0; c < ds.FieldCount(); ++c) {
    const std::string name = ds.Fields(c).FieldName();
    ds.SetIndexFieldNames(name);
    EXPECT_EQ(ds.Fields(c).AsInteger(), 1) << name;
    ASSERT_TRUE(ds.FindKey({int64_t{2}})) << name;
    // The expected index is the row's place in query order: the value 2 sits in row 2, and the
    // value 3 is in row 0.
    EXPECT_EQ(ds.CurrentRowIndex(), 2u) << name;
    // The range from 2 to 3 keeps the rows holding 2 and 3.
    ds.SetRange({int64_t{2}}, {int64_t{3}});
    EXPECT_EQ(ds.RecordCount(), 2) << name;
    ASSERT_TRUE(ds.Locate(name, {int64_t{3}})) << name;
    EXPECT_EQ(ds.CurrentRowIndex(), 0u) << name;
  }
}

}  // namespace
}  // namespace vcl
