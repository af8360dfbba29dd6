#include "host/vcl/text_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vcl::dataset {
namespace {

// Each distinct text is kept once and read back byte for byte, by reference
// and by id, whatever its length (the length prefix takes one to three bytes
// here, a long text a block of its own), also after the look-up table was
// dropped.
TEST(TextPool, KeepsEachDistinctTextOnce) {
  const std::vector<std::string> texts = {"",  "a", "São Paulo", "A", std::string(127, 'x'),
                                          std::string(128, 'y'), std::string(300000, 'z') + "ç",
                                          std::string("nul\0byte", 8)};
  TextPool pool;
  std::vector<TextPool::Ref> refs;
  for (const std::string& t : texts) refs.push_back(pool.Intern(t));
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(pool.IdOf(refs[i]), i);
    EXPECT_EQ(pool.TextAt(refs[i]), texts[i]);
    EXPECT_EQ(pool.Text(i), texts[i]);
  }
  pool.DropLookup();
  for (size_t round = 0; round < 2; ++round) {
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(pool.Intern(texts[i]), refs[i]);
  }
  EXPECT_EQ(pool.Count(), texts.size());
  // Many texts over many blocks: the table grows and every text stays where
  // it was.
  for (int i = 0; i < 200000; ++i) pool.Intern("t" + std::to_string(i));
  for (int i = 0; i < 200000; i += 997) {
    const TextPool::Ref ref = pool.Intern("t" + std::to_string(i));
    EXPECT_EQ(pool.TextAt(ref), "t" + std::to_string(i));
    EXPECT_EQ(pool.IdOf(ref), texts.size() + i);
  }
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(pool.TextAt(refs[i]), texts[i]);
  EXPECT_EQ(pool.Count(), texts.size() + 200000);
}

}  // namespace
}  // namespace vcl::dataset
