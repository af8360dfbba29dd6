// The property listing printed from small agency databases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dataworks/client_dataset.h"
#include "tests/support/agency_rows.h"
#include "tests/support/plugin_harness.h"
#include "tests/support/recorded_run.h"

namespace {

using testing_support::Agency;
using testing_support::ShownAt;
using testing_support::Sections;
using testing_support::ParamList;
using testing_support::PluginHarness;
using testing_support::PluginRun;

// Three owners and four type rows, one of them code 7, which imprimirD0 has no caption for.
class PropertyListTest : public ::testing::Test {
 protected:
  PropertyListTest() : plugin_("PropertyListReport") {
    agency_.Pessoa(10, "ANA");
    agency_.Pessoa(11, "BRUNO");
    agency_.Pessoa(12, "CARLA");
    agency_.TipoImovel(0, "Casa");
    agency_.TipoImovel(1, "Apartamento padrão");
    agency_.TipoImovel(3, "Lote");
    agency_.TipoImovel(7, "Galpão");
  }

  std::unique_ptr<PluginRun> Run(ParamList params) {
    // The office code is put first so every run lists office 1.
    params.insert(params.begin(), {"pCodigoEscrit", "1"});
    const int live = dataworks::TnClientDataSet::LiveCount();
    auto run = plugin_.Run(params);
    EXPECT_EQ(dataworks::TnClientDataSet::LiveCount(), live) << "a dataset outlived the report";
    return run;
  }

  // The property codes of the detail lines, in print order.
  static std::vector<std::string> Imoveis(const PluginRun& run) {
    std::vector<std::string> codes;
    // The first five characters are the zero-padded property code.
    for (const auto& text : ShownAt(run, 9, "pImovel", "")) codes.push_back(text.substr(0, 5));
    return codes;
  }

  Agency agency_;
  PluginHarness plugin_;
};

TEST_F(PropertyListTest, OneLinePrintsHeaderDetailGroupAndGrandTotal) {
  agency_.Imovel(5, 1, 0, "12");
  agency_.Valores(5, 250000.5, 1800);
  agency_.Dono(5, 10);

  auto run = Run({});
  ASSERT_FALSE(run->raised) << run->error;
  EXPECT_EQ(run->Lines(), (std::vector<std::string>{
                              "set pNomeEmpresa=IMOBILIARIA CENTRAL",
                              "set pTipoimovel=Apartamento",
                              "section 8",
                              "set pImovel=00005 - Rua das Flores, 12   - Centro - São Paulo/SP",
                              "set pProprietario=00010 - ANA ",
                              "set pVlrVenda_=250.000,50",
                              "set pVlrLocacao_=1.800,00",
                              "section 9",
                              "progress 1/1",
                              "set pTotalTitulo_=Total Apartamento (1 Imóvel) :",
                              "set pTotalVlrVenda_=250.000,50",
                              "set pTotalVlrLocacao_=1.800,00",
                              "section 11",
                              "section 10",
                              "section 12",
                              "set pTotalTitulo_=Total Geral  (1 Imóvel) :",
                              "set pTotalVlrVenda_=250.000,50",
                              "set pTotalVlrLocacao_=1.800,00",
                              "section 11",
                          }));
}

// Two groups: properties 1 and 2 of type 0, and property 3 of type 3.
class TwoGroupsTest : public PropertyListTest {
 protected:
  TwoGroupsTest() {
    agency_.Imovel(1, 0, 0);
    agency_.Valores(1, 100000, 1000);
    agency_.Dono(1, 10);
    agency_.Imovel(2, 0, 0);
    agency_.Valores(2, 200000, 2000.25);
    agency_.Dono(2, 11);
    agency_.Imovel(3, 3, 0);
    agency_.Valores(3, 1234567.891, 0);
    agency_.Dono(3, 12);
  }
};

// Casa gives 8 9 9 11 10 and Terreno gives 8 9 11 10. Then come 12 11 for the grand total, 12 11
// for the summary heading, and one 11 per type. Sales: 100000 + 200000 = "300.000,00", and
// 1234567.891 prints as "1.234.567,89". Rent: 1000 + 2000.25 = "3.000,25".
TEST_F(TwoGroupsTest, SummaryCountsLinesPerTypeInTheRentColumn) {
  auto run = Run({{"pTotalizarTipoImovel", "Sim"}});
  ASSERT_FALSE(run->raised) << run->error;
  EXPECT_EQ(Sections(*run), (std::vector<int>{8, 9, 9, 11, 10, 8, 9, 11, 10, 12, 11, 12, 11, 11, 11}));
  EXPECT_EQ(ShownAt(*run, 8, "pTipoimovel", ""), (std::vector<std::string>{"Casa e Sobrado", "Terreno"}));
  EXPECT_EQ(ShownAt(*run, 11, "pTotalTitulo_", ""),
            (std::vector<std::string>{"Total Casa e Sobrado (2 Imóveis) :", "Total Terreno (1 Imóvel) :",
                                      "Total Geral  (3 Imóveis) :",
                                      "Quantidade Total por Tipo de Imóvel:", "    Casa e Sobrado",
                                      "    Terreno"}));
  EXPECT_EQ(ShownAt(*run, 11, "pTotalVlrVenda_", ""),
            (std::vector<std::string>{"300.000,00", "1.234.567,89", "1.534.567,89", "", "", ""}));
  EXPECT_EQ(ShownAt(*run, 11, "pTotalVlrLocacao_", ""),
            (std::vector<std::string>{"3.000,25", "0,00", "3.000,25", "", "2", "1"}));
}

TEST_F(TwoGroupsTest, WithoutSummaryEndsAfterTheGrandTotal) {
  // Blank, "Não", lowercase "sim" and "1" all leave the summary out.
  for (const char* totalizar : {"", "Não", "sim", "1"}) {
    auto run = Run({{"pTotalizarTipoImovel", totalizar}});
    ASSERT_FALSE(run->raised) << run->error;
    EXPECT_EQ(Sections(*run), (std::vector<int>{8, 9, 9, 11, 10, 8, 9, 11, 10, 12, 11}))
        << "pTotalizarTipoImovel=" << totalizar;
  }
}

// Property 7 has two responsible owners, so it prints two marked lines. Property 8 prints only
// CARLA's line, yet the marker counts every link of the property, so two links mark it. Property 9
// has a single link with null flags, so its line is unmarked. The group counts 4 lines, and 300000
// is summed twice to "600.000,00".
TEST_F(PropertyListTest, OwnersSharingAPropertyPrintOneLineEachMarked) {
  agency_.Imovel(7, 1, 2);
  agency_.Valores(7, 300000, 2500);
  agency_.Dono(7, 10);
  agency_.Dono(7, 11);
  // One responsible owner plus a link of another kind still marks the line.
  agency_.Imovel(8, 1, 0);
  agency_.Dono(8, 12);
  agency_.Dono(8, 10, "0", "2");
  // An owner link with both flags null qualifies as well.
  agency_.Imovel(9, 1, 0);
  agency_.Dono(9, 11, nullptr, nullptr);

  auto run = Run({{"pOrdenar", "3"}});
  ASSERT_FALSE(run->raised) << run->error;
  EXPECT_EQ(ShownAt(*run, 9, "pProprietario", ""),
            (std::vector<std::string>{"00010 - ANA (*)", "00011 - BRUNO (*)", "00012 - CARLA (*)",
                                      "00011 - BRUNO "}));
  EXPECT_EQ(Imoveis(*run), (std::vector<std::string>{"00007", "00007", "00008", "00009"}));
  EXPECT_EQ(ShownAt(*run, 11, "pTotalTitulo_", "")[0], "Total Apartamento (4 Imóveis) :");
  EXPECT_EQ(ShownAt(*run, 11, "pTotalVlrVenda_", "")[0], "600.000,00");
}

// Property 1 has no values row, so it prints zeros; both the group and grand rent totals are the
// 950,50 of property 2.
TEST_F(PropertyListTest, PropertyWithoutValuesPrintsZerosAndAddsNothing) {
  agency_.Imovel(1, 1, 0);
  agency_.Dono(1, 10);
  agency_.Imovel(2, 1, 1);
  agency_.Valores(2, 0, 950.5);
  agency_.Dono(2, 11);

  auto run = Run({});
  ASSERT_FALSE(run->raised) << run->error;
  EXPECT_EQ(ShownAt(*run, 9, "pVlrVenda_", ""), (std::vector<std::string>{"0,00", "0,00"}));
  EXPECT_EQ(ShownAt(*run, 9, "pVlrLocacao_", ""), (std::vector<std::string>{"0,00", "950,50"}));
  EXPECT_EQ(ShownAt(*run, 11, "pTotalVlrLocacao_", ""), (std::vector<std::string>{"950,50", "950,50"}));
}

// Owner code and owner name give 2 (ANA), 3 (BRUNO), 1 (CARLA). Address by number gives "10",
// "20", "30", so 2, 3, 1. Reference A, B, C gives 3, 1, 2. Registration dates 2022, 2023, 2024
// give 2, 1, 3. Property 4 is of type 0 and leads in every case.
TEST_F(PropertyListTest, OrderingsInsideEachTypeGroup) {
  // Property 1 belongs to CARLA (12), 2 to ANA (10), 3 to BRUNO (11); 4 is of
  // another type and always comes first.
  agency_.Imovel(1, 1, 0, "30");
  agency_.Dono(1, 12);
  agency_.Imovel(2, 1, 0, "10");
  agency_.Dono(2, 10);
  agency_.Imovel(3, 1, 0, "20");
  agency_.Dono(3, 11);
  agency_.Imovel(4, 0, 0);
  agency_.Dono(4, 12);
  agency_.db.Exec("UPDATE IMOVEL SET REF = 'B', DTCADASTRO = '2023-05-01' WHERE CODIGOIMOVEL = 1");
  agency_.db.Exec("UPDATE IMOVEL SET REF = 'C', DTCADASTRO = '2022-05-01' WHERE CODIGOIMOVEL = 2");
  agency_.db.Exec("UPDATE IMOVEL SET REF = 'A', DTCADASTRO = '2024-05-01' WHERE CODIGOIMOVEL = 3");

  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {"00004", "00001", "00002", "00003"}},
      {"0", {"00004", "00001", "00002", "00003"}},
      {"9", {"00004", "00001", "00002", "00003"}},
      {"1", {"00004", "00002", "00003", "00001"}},   // owner code
      {"2", {"00004", "00002", "00003", "00001"}},   // owner name
      {"3", {"00004", "00001", "00002", "00003"}},   // property code
      {"4", {"00004", "00002", "00003", "00001"}},   // address (by number)
      {"5", {"00004", "00003", "00001", "00002"}},   // reference
      {"6", {"00004", "00002", "00001", "00003"}},   // registration date
  };
  for (const auto& [ordenar, expected] : cases) {
    auto run = Run({{"pOrdenar", ordenar}});
    ASSERT_FALSE(run->raised) << run->error;
    EXPECT_EQ(Imoveis(*run), expected) << "pOrdenar=" << ordenar;
    // The section sequence is the same under every ordering because the type grouping never
    // changes.
    EXPECT_EQ(Sections(*run), (std::vector<int>{8, 9, 11, 10, 8, 9, 9, 9, 11, 10, 12, 11}))
        << "pOrdenar=" << ordenar;
  }
}

// Only property 2 has a write-off row, dated 10/03/2024.
TEST_F(PropertyListTest, FiltersAndBoundsApplyOnlyWhenGiven) {
  agency_.Imovel(1, 1, 0);
  agency_.Valores(1, 50000, 500);
  agency_.Dono(1, 10);
  agency_.Imovel(2, 1, 1);
  agency_.Valores(2, 150000, 1500);
  agency_.Dono(2, 10);
  agency_.Imovel(3, 3, 2);  // no values, no write-off
  agency_.Dono(3, 10);
  agency_.db.Exec("UPDATE IMOVEL SET BAIXADO = 1 WHERE CODIGOIMOVEL = 2");
  agency_.db.Exec("INSERT INTO IMOVELBAIXA (CODIGOESCRIT, CODIGOIMOVEL, CODIGOBAIXA, DATABAIXA) "
                  "VALUES (1, 2, 1, '2024-03-10')");

  const std::vector<std::pair<ParamList, std::vector<std::string>>> cases = {
      {{}, {"00001", "00002", "00003"}},
      {{{"pVlrvenda", "  "}, {"pVlrvenda_1", ""}, {"pDatabaixa", " "}}, {"00001", "00002", "00003"}},
      {{{"pVlrvenda", "100000"}}, {"00002"}},
      {{{"pVlrvenda_1", "100000"}}, {"00001"}},
      {{{"pVlrvenda", "40000"}, {"pVlrvenda_1", "50000,00"}}, {"00001"}},
      {{{"pVlrlocacao", "1000"}}, {"00002"}},
      {{{"pVlrlocacao_1", "1000"}}, {"00001"}},
      {{{"pDatabaixa", "01/03/2024"}}, {"00002"}},
      {{{"pDatabaixa", "10/03/2024"}, {"pDatabaixa_1", "10/03/2024"}}, {"00002"}},
      {{{"pDatabaixa_1", "09/03/2024"}}, {}},
      {{{"pCodigoImovel", "1-2"}}, {"00001", "00002"}},
      {{{"pCodigoImovel", "3; 1"}}, {"00001", "00003"}},
      {{{"pTipoImoveis", "3"}}, {"00003"}},
      {{{"pNegociacao", "1;2"}}, {"00002", "00003"}},
      {{{"pBaixado", "1"}}, {"00002"}},
      {{{"pBaixado", "0"}}, {"00001", "00003"}},
      {{{"pCodigoEmpreend", "5"}}, {}},
  };
  for (const auto& [params, expected] : cases) {
    auto run = Run(params);
    std::string label;
    for (const auto& [n, v] : params) label += n + "=" + v + " ";
    ASSERT_FALSE(run->raised) << label << run->error;
    EXPECT_EQ(Imoveis(*run), expected) << label;
    // With no rows, the run records no line at all.
    if (expected.empty()) {
      EXPECT_TRUE(run->Lines().empty()) << label << ": nothing at all, not even the office name";
    }
  }
}

// Type 7 has no caption, so its header, group total and summary entry all repeat "Apartamento".
TEST_F(PropertyListTest, UnknownTypeCodeKeepsThePreviousCaption) {
  agency_.Imovel(1, 1, 0);
  agency_.Dono(1, 10);
  agency_.Imovel(2, 7, 0);
  agency_.Dono(2, 11);

  auto run = Run({{"pTotalizarTipoImovel", "Sim"}});
  ASSERT_FALSE(run->raised) << run->error;
  EXPECT_EQ(Sections(*run), (std::vector<int>{8, 9, 11, 10, 8, 9, 11, 10, 12, 11, 12, 11, 11, 11}));
  EXPECT_EQ(ShownAt(*run, 8, "pTipoimovel", ""), (std::vector<std::string>{"Apartamento", "Apartamento"}));
  EXPECT_EQ(ShownAt(*run, 11, "pTotalTitulo_", ""),
            (std::vector<std::string>{"Total Apartamento (1 Imóvel) :", "Total Apartamento (1 Imóvel) :",
                                      "Total Geral  (2 Imóveis) :",
                                      "Quantidade Total por Tipo de Imóvel:", "    Apartamento",
                                      "    Apartamento"}));
}

// Each bad value raises with its text in the message before any section is printed.
TEST_F(PropertyListTest, ErrorsReachTheHostBeforeAnythingPrints) {
  agency_.Imovel(1, 1, 0);
  agency_.Dono(1, 10);

  const std::vector<std::pair<ParamList, std::string>> cases = {
      {{{"pOrdenar", "x"}}, "'x' não é um valor inteiro válido"},
      // Converted as typed: blanks around the number make it no integer.
      {{{"pOrdenar", " 3"}}, "' 3' não é um valor inteiro válido"},
      {{{"pCodigoImovel", "1; DROP TABLE IMOVEL"}}, "Seleção inválida"},
      {{{"pVlrvenda", "muito"}}, "muito"},
      {{{"pDatabaixa", "31/02/2024"}}, "31/02/2024"},
  };
  for (const auto& [params, message] : cases) {
    auto run = Run(params);
    EXPECT_TRUE(run->raised) << params[0].second;
    EXPECT_NE(run->error.find(message), std::string::npos) << run->error;
    EXPECT_TRUE(Sections(*run).empty()) << params[0].second;
  }
}

// Property 1 belongs to office 2, and property 2's only owner link is not the responsible one, so
// the query returns no rows.
TEST_F(PropertyListTest, OtherOfficeOrNoOwnerPrintsNothing) {
  agency_.Imovel(1, 1, 0, "10", 2);
  agency_.Dono(1, 10, "1", "1", 2);
  agency_.Imovel(2, 1, 0);
  agency_.Dono(2, 10, "0", "1");  // not the responsible owner

  auto run = Run({});
  ASSERT_FALSE(run->raised) << run->error;
  EXPECT_TRUE(run->Lines().empty());
}

// The version and the class name are read without running the report.
TEST(PropertyListClassTest, VersionAnswersWithoutAnInstance) {
  PluginHarness plugin("PropertyListReport");
  EXPECT_EQ(plugin.Class()->Versao(), "[versao: 1.1.85.0]");
  EXPECT_EQ(plugin.Class()->ClassName(), "TPropertyListReport");
}

}  // namespace
