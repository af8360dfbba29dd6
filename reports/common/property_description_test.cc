/*
 * Checks the property line with the key and sign separators, from a full address down to a lone
 * code.
 */
#include "reports/common/property_description.h"

#include <gtest/gtest.h>

#include "host/vcl/format_settings.h"

namespace reports {
namespace {

// A full address without complement: code 42 and every other piece filled.
TEnderecoImovel Flores() {
  TEnderecoImovel e;
  e.codigo_imovel = 42;
  e.tipo = "Apartamento";
  e.endereco = "Rua das Flores";
  e.numero = "100";
  e.bairro = "Centro";
  e.municipio = "São Paulo";
  e.uf = "SP";
  return e;
}

TEST(PropertyDescriptionTest, FullAddressIsUpperCasedWithAccents) {
  // Each test starts from the same format settings before building a line.
  vcl::ResetFormatSettings();
  EXPECT_EQ(MontarDescrImovel(Flores(), kSeparadoresChaves),
            "00042 APARTAMENTO RUA DAS FLORES, 100 - CENTRO - SÃO PAULO/SP");
}

TEST(PropertyDescriptionTest, EachPieceOnlyWhenPresent) {
  vcl::ResetFormatSettings();
  struct Case {
    const char* name;
    void (*edit)(TEnderecoImovel&);
    const char* expected;
  };
  // A lone code keeps its trailing separator ("00007 "), and a lone state keeps its "/" prefix, so
  // 123456 with rj gives "123456 /RJ".
  const Case cases[] = {
      {"no property", [](TEnderecoImovel& e) { e.codigo_imovel = 0; }, ""},
      {"negative code", [](TEnderecoImovel& e) { e.codigo_imovel = -3; }, ""},
      {"only the code",
       [](TEnderecoImovel& e) { e = TEnderecoImovel{}; e.codigo_imovel = 7; },
       "00007 "},
      {"complement after the number",
       [](TEnderecoImovel& e) { e.complemento = "apto 12"; },
       "00042 APARTAMENTO RUA DAS FLORES, 100 APTO 12 - CENTRO - SÃO PAULO/SP"},
      {"no type, no number, no district",
       [](TEnderecoImovel& e) { e.tipo.clear(); e.numero.clear(); e.bairro.clear(); },
       "00042 RUA DAS FLORES - SÃO PAULO/SP"},
      {"long code keeps its digits",
       [](TEnderecoImovel& e) { e = TEnderecoImovel{}; e.codigo_imovel = 123456; e.uf = "rj"; },
       "123456 /RJ"},
  };
  for (const Case& c : cases) {
    // Each case edits a fresh copy of Flores, so no edit leaks into the next case.
    TEnderecoImovel e = Flores();
    c.edit(e);
    EXPECT_EQ(MontarDescrImovel(e, kSeparadoresChaves), c.expected) << c.name;
  }
}

TEST(PropertyDescriptionTest, SignLedgerSeparatorsFollowCodeAndType) {
  vcl::ResetFormatSettings();
  EXPECT_EQ(MontarDescrImovel(Flores(), kSeparadoresPlacas),
            "00042  APARTAMENTO - RUA DAS FLORES, 100 - CENTRO - SÃO PAULO/SP");
  // Without a type, only the two spaces follow the code: the " - " goes with the type.
  TEnderecoImovel sem_tipo = Flores();
  sem_tipo.tipo.clear();
  EXPECT_EQ(MontarDescrImovel(sem_tipo, kSeparadoresPlacas),
            "00042  RUA DAS FLORES, 100 - CENTRO - SÃO PAULO/SP");
}

}  // namespace
}  // namespace reports
