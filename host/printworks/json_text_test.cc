#include "host/printworks/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace printworks {
namespace {

// Every text must come back from a JSON parser as the UTF-8 it stands for,
// wherever the characters to escape fall against the eight-byte steps.
TEST(JsonTextTest, ParsesBackToTheText) {
  const std::string cases[] = {
      "",
      "Vistoria periódica da imobiliária",
      "Sala de estar: piso \"laminado\" em bom estado\r\nBanheiro\tsocial\\box",
      "12345678\"2345678\\2345678\n",
      std::string("abcdefg\x01hijklmn\x1f", 16) + "o\x7f",
      "Conselheiro Nébias 1490 – “aspas” 😀 fim",
      // Short texts, and escapes in the last bytes after whole steps.
      "a\"b", "né", "exactly8", "abcdefgh\"", "abcdefghijklmn\\", "abcdefghijk\x7fé",
      "abcdefghijklmno\n",
  };
  for (const std::string& text : cases) {
    std::string out;
    AppendJsonString(out, text);
    EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), text) << out;
  }
}

TEST(JsonTextTest, InvalidUtf8IsReadAsWindows1252) {
  std::string out;
  AppendJsonString(out, "Im\xf3vel em bom estado, \x93sem\x94 trincas");
  EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), "Imóvel em bom estado, “sem” trincas");
}

}  // namespace
}  // namespace printworks
