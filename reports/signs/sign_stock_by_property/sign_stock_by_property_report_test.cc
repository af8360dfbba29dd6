// The sign stock by property report, driven through its built plug-in on
// small databases.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/dataworks/client_dataset.h"
#include "host/printworks/report.h"
#include "reports/signs/sign_stock_by_property/sign_stock_by_property_report.h"
#include "tests/support/recorded_run.h"
#include "tests/support/sign_rows.h"

namespace {

using testing_support::Data;
using testing_support::LastSet;
using testing_support::Printed;
using testing_support::Skeleton;
using testing_support::ParamList;
using testing_support::PluginHarness;

// These are the printed parameters Printed reads for each section. Section 8 shows the property
// code, the address and the balance, with R4 empty there; section 10 shows the heading or balance
// text in R4; section 11 shows the caption and the grand total.
const std::map<int, std::vector<std::string>> kColunas = {
    {8, {"R1", "R3", "R4", "R7"}}, {10, {"R4"}}, {11, {"T1", "T2"}}};

// Office 1, base date 30/06/2024:
//   1 "V-01" (total 10): 3 out to 101, 2 to 102, 1 back from 101, 1 out
//     without a property, 4 to 103 after the base date: lines 101 (2) and
//     102 (2); 4 on properties, 6 at the agency.
//   2 (no reference, total 4): 2 out to 101 and 5 back: line 101 (-3);
//     -3 on properties, 7 at the agency.
//   3 (total 5): only an acquisition: no property lines.
class SignStockByPropertyReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& f = fixture_;
    f.Escritorio(1, "Imobiliária Central", "12.345.678/0001-90");
    f.TipoPlaca(1, "Venda");
    f.TipoPlaca(2, "Aluguel");
    f.Imovel(1, 101, "Casa", "Rua", "das Flores", "10", "", "Centro", "Campinas", "SP");
    f.Imovel(1, 102, "Apartamento", "Avenida", "Brasil", "250", "", "Jardins", "São Paulo", "SP");
    // The fourth argument picks the sign type, so signs 1 and 3 are headed Venda and sign 2
    // Aluguel; the last argument is the total stock. Sign 2 has no reference, so its heading has
    // no reference part.
    f.Placa(1, 1, "V-01", 1, 0.8, 0.5, 10);
    f.Placa(1, 2, std::nullopt, 2, 1.5, 1.0, 4);
    f.Placa(1, 3, "V-03", 1, 0.8, 0.5, 5);
    // The third argument is the kind of move: 1 goes out, 2 comes back, 0 is an acquisition, and
    // property 0 means no property. Sign 1 at property 101 is 3 - 1 = 2, and at 102 it is 2. The
    // move out with no property does not count on properties, and the agency balance is 10 - 4 =
    // 6.
    f.Movimento(1, 1, 1, Data(3, 1, 2024), 1, 101, 3);
    f.Movimento(1, 2, 1, Data(4, 1, 2024), 1, 102, 2);
    f.Movimento(1, 3, 2, Data(5, 1, 2024), 1, 101, 1);
    f.Movimento(1, 4, 1, Data(6, 1, 2024), 1, 0, 1);
    // This move is dated after the 30/06/2024 base date that Run always sends, so property 103
    // never gets a line.
    f.Movimento(1, 5, 1, Data(1, 7, 2024), 1, 103, 4);
    // More of sign 2 comes back than went out (2 - 5 = -3). The negative balance is printed as it
    // is, and the agency balance is 4 - (-3) = 7.
    f.Movimento(1, 6, 1, Data(10, 2, 2024), 2, 101, 2);
    f.Movimento(1, 7, 2, Data(11, 2, 2024), 2, 101, 5);
    f.Movimento(1, 8, 0, Data(12, 2, 2024), 3, 0, 5);
  }

  // Empty property and sign selections apply no filter, so the first test prints all three signs.
  std::unique_ptr<testing_support::PluginRun> Run(const std::string& escritorio,
                                                  const std::string& imoveis = "",
                                                  const std::string& placas = "") {
    return harness_.Run(ParamList{{"pCodigoEscrit", escritorio},
                                  {"pCodigoImovel", imoveis},
                                  {"pCodigoPlaca", placas},
                                  {"pDataBase", "30/06/2024"}});
  }

  testing_support::SignDatabase fixture_;
  PluginHarness harness_{"SignStockByPropertyReport"};
  // This is read when the fixture is built, before SetUp. Tests compare it after their runs, so a
  // client data set the report leaves alive fails the test.
  int live_at_start_ = dataworks::TnClientDataSet::LiveCount();
};

TEST_F(SignStockByPropertyReportTest, PrintsEachSignWithItsPropertyLinesAndTheTotal) {
  auto run = Run("1");
  ASSERT_FALSE(run->raised) << run->error;
  // The office code is padded to four digits, and the federal number gets the "CNPJ: " prefix.
  EXPECT_EQ(LastSet(*run, "pNomeEmpresa"), "0001 Imobiliária Central");
  EXPECT_EQ(LastSet(*run, "pInscrFederal"), "CNPJ: 12.345.678/0001-90");
  const std::string casa = "Casa - Rua das Flores, 10 - Centro - Campinas/SP";
  const std::string apto = "Apartamento - Avenida Brasil, 250 - Jardins - São Paulo/SP";
  // The grand total is 10 + 4 + 5 = 19, the signs' total stock, whatever their property balances
  // are.
  EXPECT_EQ(
      Printed(*run, kColunas),
      (std::vector<std::string>{
          "10|Placa: 00001 V-01 | Venda",
          "8|00101|" + casa + "||2",
          "8|00102|" + apto + "||2",
          "10|*** Saldo em Imóveis: 4.     Saldo na Imobiliaria: 6.     Saldo Total: 10",
          "8||||",
          "10|Placa: 00002 Aluguel",
          "8|00101|" + casa + "||-3",
          "10|*** Saldo em Imóveis: -3.     Saldo na Imobiliaria: 7.     Saldo Total: 4",
          "8||||",
          "10|Placa: 00003 V-03 | Venda",
          "10|*** Saldo em Imóveis: 0.     Saldo na Imobiliaria: 5.     Saldo Total: 5",
          "8||||",
          "11|Total:|19",
      }));
  // The first event that is not a set is the progress call, and its total is the three signs.
  EXPECT_EQ(Skeleton(*run)[0], "progress 1/3");
  EXPECT_EQ(dataworks::TnClientDataSet::LiveCount(), live_at_start_);
}

TEST_F(SignStockByPropertyReportTest, PropertySelectionPicksSignsButKeepsTheirWholeBalance) {
  // Only sign 1 ever went to property 102, so only it prints. It still shows its line for 101 and
  // its whole balance, and the total drops to 10.
  auto run = Run("1", "102");
  ASSERT_FALSE(run->raised) << run->error;
  EXPECT_EQ(Printed(*run, {{8, {"R1", "R7"}}, {10, {"R4"}}, {11, {"T2"}}}),
            (std::vector<std::string>{
                "10|Placa: 00001 V-01 | Venda",
                "8|00101|2",
                "8|00102|2",
                "10|*** Saldo em Imóveis: 4.     Saldo na Imobiliaria: 6.     Saldo Total: 10",
                "8||",
                "11|10",
            }));
}

TEST_F(SignStockByPropertyReportTest, NoSignSetsTheHeadingAndPrintsNothing) {
  // No sign code lies in 50-60, so only the two heading sets are recorded: no section, progress
  // call or total.
  auto run = Run("1", "", "50-60");
  ASSERT_FALSE(run->raised) << run->error;
  EXPECT_EQ(run->Lines(), (std::vector<std::string>{
                              "set pNomeEmpresa=0001 Imobiliária Central",
                              "set pInscrFederal=CNPJ: 12.345.678/0001-90",
                          }));
  EXPECT_EQ(dataworks::TnClientDataSet::LiveCount(), live_at_start_);
}

TEST_F(SignStockByPropertyReportTest, BalanceFailureReachesTheHostAndReleasesTheOffice) {
  // The office query works; the balance object's queries do not.
  fixture_.db.Exec("alter table TIPOPLACA drop DESCRICAO");
  auto run = Run("1");
  // With the column gone, the balance queries fail. The message must name the column, and the
  // recorded run must hold the error line alone, so nothing is set or printed before the failure.
  EXPECT_TRUE(run->raised);
  EXPECT_NE(run->error.find("DESCRICAO"), std::string::npos) << run->error;
  EXPECT_TRUE(testing_support::OnlyTheError(*run));
  EXPECT_EQ(dataworks::TnClientDataSet::LiveCount(), live_at_start_);

  auto bad_selection = Run("1", "abc");
  EXPECT_TRUE(bad_selection->raised);
  // A property selection that is not numeric raises as well; rfind at position 0 checks that the
  // message starts with the text.
  EXPECT_EQ(bad_selection->error.rfind("Seleção inválida", 0), 0u) << bad_selection->error;
  EXPECT_EQ(dataworks::TnClientDataSet::LiveCount(), live_at_start_);
}

TEST(SignStockByPropertyReportClass, VersionAndZebraSections) {
  PluginHarness harness("SignStockByPropertyReport");
  EXPECT_EQ(harness.Class()->Versao(), "[versao: 1.0.0.0]");
  printworks::TnrwReport report;
  // The report class is built directly on a local report, not through the loaded library, so that
  // its member can be called.
  TSignStockByPropertyReport by_property(&report);
  // The sections listed are 8 to 11, the same ones Printed reads above.
  EXPECT_EQ(by_property.CriarListaSectionsParaZebrar(), (std::vector<int>{8, 9, 10, 11}));
}

}  // namespace
