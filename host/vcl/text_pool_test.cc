#include "host/vcl/text_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vcl::dataset {
namespace {

// Each distinct text is kept once and read back byte for byte, whatever its
// length (the length prefix takes one to three bytes here, a long text a
// block of its own), also after the look-up table was dropped.
TEST(TextPool, KeepsEachDistinctTextOnce) {
  const std::vector<std::string> texts = {"",  "a", "São Paulo", "A", std::string(127, 'x'),
                                          std::string(128, 'y'), std::string(300000, 'z') + "ç",
                                          std::string("nul\0byte", 8)};
  TextPool pool;
  std::vector<uint32_t> ids;
  for (const std::string& t : texts) ids.push_back(pool.Intern(t));
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(ids[i], i);
    EXPECT_EQ(pool.Text(ids[i]), texts[i]);
  }
  pool.DropLookup();
  for (size_t round = 0; round < 2; ++round) {
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(pool.Intern(texts[i]), ids[i]);
  }
  EXPECT_EQ(pool.Count(), texts.size());
  // Many texts: the table grows and every id stays where it was.
  for (int i = 0; i < 20000; ++i) pool.Intern("t" + std::to_string(i));
  for (int i = 0; i < 20000; i += 997) {
    EXPECT_EQ(pool.Text(pool.Intern("t" + std::to_string(i))), "t" + std::to_string(i));
  }
  EXPECT_EQ(pool.Count(), texts.size() + 20000);
}

}  // namespace
}  // namespace vcl::dataset
