/*
 * Checks OrdenarPor against a three-entry table on a dataset indexed by B: numbers 0 and 1 switch
 * the index, while 2 (a nullptr entry), 3, -1 and 100 leave it as B.
 */
#include "frame/ordering.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OrderingTest, PicksTheListByNumberAndOtherwiseKeepsTheOrder) {
  struct Case {
    int escolha;
    const char* expected;  // the index afterwards; "B" is the one before
  };
  const Case cases[] = {{0, "A"}, {1, "B;A"}, {2, "B"} /* a nullptr entry */,
                        {3, "B"}, {-1, "B"},  {100, "B"}};
  for (const Case& c : cases) {
    vcl::TClientDataSet rows;
    rows.AddField("A", vcl::TFieldType::ftInteger);
    rows.AddField("B", vcl::TFieldType::ftInteger);
    rows.SetIndexFieldNames("B");
    frame::OrdenarPor(rows, c.escolha, {"A", "B;A", nullptr});
    EXPECT_EQ(rows.IndexFieldNames(), c.expected) << "escolha " << c.escolha;
  }
}

}  // namespace
