#include "host/vcl/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace vcl {
namespace {

// Every character of `text` as read, and whether each was well formed.
std::vector<std::pair<char32_t, bool>> ReadAll(std::string_view text) {
  std::vector<std::pair<char32_t, bool>> out;
  for (std::size_t pos = 0; pos < text.size();) {
    bool valid = false;
    const char32_t c = NextCharacter(text, &pos, &valid);
    out.emplace_back(c, valid);
  }
  return out;
}

TEST(Utf8Test, ReadsCharactersAndReplacesBadSequencesOnce) {
  using Read = std::vector<std::pair<char32_t, bool>>;
  const struct {
    std::string text;
    Read read;
  } cases[] = {
      {"aç€😀", {{'a', true}, {0xE7, true}, {0x20AC, true}, {0x1F600, true}}},
      {"\xC3", {{0xFFFD, false}}},                              // truncated at the end
      {"\xE2\x82x", {{0xFFFD, false}, {'x', true}}},            // truncated, one U+FFFD
      {"\xC0\xAF", {{0xFFFD, false}, {0xFFFD, false}}},         // overlong
      {"\xED\xA0\x80", {{0xFFFD, false}, {0xFFFD, false}, {0xFFFD, false}}},  // a surrogate
      {"\xF4\x90\x80\x80" "a", {{0xFFFD, false}, {0xFFFD, false}, {0xFFFD, false}, {0xFFFD, false}, {'a', true}}},
      {"\x80z", {{0xFFFD, false}, {'z', true}}},                // a lone continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAll(c.text), c.read) << c.text;
}

TEST(Utf8Test, AppendsWhatItReads) {
  std::string out;
  for (char32_t c : {U'a', U'ç', U'€', U'😀'}) AppendUtf8(out, c);
  EXPECT_EQ(out, "aç€😀");
  out.clear();
  AppendUtf8(out, 0xD800);
  EXPECT_EQ(out, "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vcl
