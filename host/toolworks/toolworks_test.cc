#include "host/toolworks/toolworks.h"

#include <gtest/gtest.h>

#include "host/vcl/format_settings.h"

namespace toolworks {
namespace {

TEST(CapitalizeTest, NamesAndAddressesAsWrittenInBrazil) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"CASA EM CONDOMÍNIO - RUA BRASIL, 1717 - IPIRANGA SÃO PAULO - SP - EDIFÍCIO SOLAR DOS IPÊS",
       "Casa em Condomínio - Rua Brasil, 1717 - Ipiranga São Paulo - SP - Edifício Solar dos Ipês"},
      {"SÃO JOSÉ DOS CAMPOS", "São José dos Campos"},
      {" rio de janeiro ", " Rio de Janeiro "},
      {"ÁGUA  BRANCA", "Água  Branca"},
      {"março", "Março"},
      // A connecting word as the first word, or with no word after it.
      {"DO LADO DE LÁ", "Do Lado de Lá"},
      {"MARIA E JOSÉ - BLOCO E", "Maria e José - Bloco E"},
      {"RUA A, 10 - QUADRA O", "Rua A, 10 - Quadra O"},
      {"SANTA BÁRBARA D'OESTE", "Santa Bárbara d'Oeste"},
      {"d'ÁVILA", "D'Ávila"},
      // State codes only where they stand as the address's state.
      {"GUARULHOS/SP", "Guarulhos/SP"},
      {"brasília df", "Brasília DF"},
      {"RUA DAS FLORES, 45 AP 12 - CENTRO", "Rua das Flores, 45 Ap 12 - Centro"},
      {"TO", "TO"},
      // Roman numerals, and letters after digits.
      {"PRAÇA DOM PEDRO II, 1717A", "Praça Dom Pedro II, 1717A"},
      {"RUA XV DE NOVEMBRO, 3º ANDAR", "Rua XV de Novembro, 3º Andar"},
      {"GUARDA-CHUVA", "Guarda-Chuva"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Capitalize(c.text), c.expected) << c.text;
}

// A letter whose capital is two letters, characters beyond the first plane
// (two UTF-16 units) between words and before a state code, combining
// accents, and a Turkish numeral.
TEST(CapitalizeTest, CharactersBeyondAscii) {
  EXPECT_EQ(Capitalize("ßa"), "SSa");
  EXPECT_EQ(Capitalize("ABC😀DEF"), "Abc😀Def");
  EXPECT_EQ(Capitalize("ab 😀 sp"), "Ab 😀 Sp");
  EXPECT_EQ(Capitalize("A\u0301GUA"), "A\u0301gua");
  vcl::FormatSettings().Locale = "tr_TR";
  EXPECT_EQ(Capitalize("xii ii"), "X\u0130\u0130 \u0130\u0130");
  vcl::ResetFormatSettings();
}

// A name done before is not taken from memory once the locale changes.
TEST(CapitalizeTest, FollowsTheLocaleOfTheMoment) {
  EXPECT_EQ(Capitalize("istanbul"), "Istanbul");
  vcl::FormatSettings().Locale = "tr_TR";
  EXPECT_EQ(Capitalize("istanbul"), "\u0130stanbul");
  vcl::ResetFormatSettings();
  EXPECT_EQ(Capitalize("istanbul"), "Istanbul");
}

TEST(HashOfTest, EqualTextsEqualValues) {
  EXPECT_EQ(HashOf("MARIA DA SILVA"), HashOf(std::string("MARIA DA ") + "SILVA"));
  EXPECT_NE(HashOf("MARIA DA SILVA"), HashOf("MARIA DA SILVA "));
  EXPECT_EQ(HashOf(""), 2166136261u);
}

TEST(AddTest, AppendsWithSeparator) {
  std::string list;
  Add(list, "1", ", ", false);
  EXPECT_EQ(list, "1");
  Add(list, "2", ", ", false);
  Add(list, "2", ", ", false);
  EXPECT_EQ(list, "1, 2, 2");
}

}  // namespace
}  // namespace toolworks
