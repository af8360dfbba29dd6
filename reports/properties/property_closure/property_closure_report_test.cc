// The write-off and reactivation history of one property.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dataworks/client_dataset.h"
#include "tests/support/agency_rows.h"
#include "tests/support/plugin_harness.h"
#include "tests/support/recorded_run.h"

namespace {

using testing_support::Agency;
using testing_support::Trace;
using testing_support::ParamList;
using testing_support::PluginHarness;
using testing_support::PluginRun;

// Fixture for the closure report: one office with property 5 of type 1 and the users 1 ("maria")
// and 2 ("joao"), whose names are the ones the expected pUsuario values show.
class PropertyClosureTest : public ::testing::Test {
 protected:
  PropertyClosureTest() : plugin_("PropertyClosureReport") {
    agency_.TipoImovel(1, "Apartamento padrão");
    agency_.Imovel(5, 1, 0, "12");
    agency_.db.Exec("INSERT INTO USUARIO (CODIGOUSUARIO, NOMEUSUARIO) VALUES (1, 'maria')");
    agency_.db.Exec("INSERT INTO USUARIO (CODIGOUSUARIO, NOMEUSUARIO) VALUES (2, 'joao')");
  }

  // One write-off (table IMOVELBAIXA) or reactivation (IMOVELREATIVACAO).
  void Movimento(bool baixa, int seq, const std::string& data, vcl::Variant motivo,
                 const std::string& obs, vcl::Variant usuario, int imovel = 5) {
    // Both statements bind the same six values in the same order (:i, :s, :d, :m, :o, :u), so one
    // argument list serves either table; the office is fixed at 1.
    const std::string sql =
        baixa ? "INSERT INTO IMOVELBAIXA (CODIGOESCRIT, CODIGOIMOVEL, CODIGOBAIXA, DATABAIXA, "
                "TIPOMOTIVO, OBS, CODIGOUSUARIO) VALUES (1, :i, :s, :d, :m, :o, :u)"
              : "INSERT INTO IMOVELREATIVACAO (CODIGOESCRIT, CODIGOIMOVEL, CODIGOREATIVACAO, "
                "DATAREATIVACAO, TIPOMOTIVO, OBS, CODIGOUSUARIO) VALUES (1, :i, :s, :d, :m, :o, :u)";
    // The motive and the user are Variants so a test can store a null in either column.
    agency_.db.Exec(sql, {int64_t{imovel}, int64_t{seq}, data, motivo, obs, usuario});
  }

  // Only the office and property codes are passed. The live dataset count is read before and after
  // the run, so any dataset the report leaves open shows up as a difference.
  std::unique_ptr<PluginRun> Run(const std::string& imovel) {
    const int live = dataworks::TnClientDataSet::LiveCount();
    auto run = plugin_.Run({{"pCodigoEscrit", "1"}, {"pCodigoImovel", imovel}});
    EXPECT_EQ(dataworks::TnClientDataSet::LiveCount(), live) << "a dataset outlived the report";
    return run;
  }

  Agency agency_;
  PluginHarness plugin_;
};

// The five movements are inserted out of date order and split across the two tables; the expected
// trace lists them merged by date, January to May.
TEST_F(PropertyClosureTest, HistoryMergedInDateOrderWithReasonsAndUsers) {
  Movimento(false, 1, "2024-02-20", int64_t{1}, "voltou", int64_t{1});
  Movimento(true, 1, "2024-01-10", int64_t{0}, "mudou de imobiliária", int64_t{1});
  // Motive 5 prints an empty pMotivo, while 0, 1 and 2 print the texts shown in the expected
  // trace.
  Movimento(true, 2, "2024-03-05", int64_t{5}, "", int64_t{2});
  // A user that no longer exists, then one never recorded: no name, never the
  // previous line's.
  Movimento(false, 2, "2024-04-01", int64_t{2}, "sem usuário", int64_t{99});
  // Null motive and null user: the expected line shows the same motive text as code 0 and an empty
  // user.
  Movimento(true, 3, "2024-05-01", vcl::Null{}, "", vcl::Null{});

  auto run = Run("5");
  ASSERT_FALSE(run->raised) << run->error;
  // Each section 8 line is followed by its progress step out of 5. A single closing section 9 line
  // then repeats the last row's values.
  EXPECT_EQ(Trace(*run, {"pData", "pTipo", "pMotivo", "pObservacao", "pUsuario"}),
            (std::vector<std::string>{
                "8 pData=10/01/2024|pTipo=Baixa|pMotivo=Mudança de Imobiliária|"
                "pObservacao=mudou de imobiliária|pUsuario=maria",
                "progress 1/5",
                "8 pData=20/02/2024|pTipo=Reativação|pMotivo=Renegociação|pObservacao=voltou|"
                "pUsuario=maria",
                "progress 2/5",
                "8 pData=05/03/2024|pTipo=Baixa|pMotivo=|pObservacao=|pUsuario=joao",
                "progress 3/5",
                "8 pData=01/04/2024|pTipo=Reativação|pMotivo=Outros|pObservacao=sem usuário|"
                "pUsuario=",
                "progress 4/5",
                "8 pData=01/05/2024|pTipo=Baixa|pMotivo=Mudança de Imobiliária|pObservacao=|"
                "pUsuario=",
                "progress 5/5",
                "9 pData=01/05/2024|pTipo=Baixa|pMotivo=Mudança de Imobiliária|pObservacao=|"
                "pUsuario=",
            }));
  // The heading is set once, before the first line.
  const auto lines = run->Lines();
  // The two heading lines come before any traced section line.
  ASSERT_GE(lines.size(), 3u);
  // The property code is padded to four digits, so 5 becomes "0005".
  EXPECT_EQ(lines[0], "set pDescImovel=0005 - Apartamento padrão");
  // With both complements blank, the two joining blanks leave three spaces before "-", and the
  // empty development name leaves the text ending in "- ".
  EXPECT_EQ(lines[1], "set pEndereco=Rua das Flores, 12   - Centro São Paulo - SP - ");
}

// Filling the development and the complement puts "ap 31" between the blanks and the development's
// name at the end of the address.
TEST_F(PropertyClosureTest, AddressEndsWithTheDevelopmentName) {
  agency_.db.Exec("INSERT INTO EMPREENDIMENTO (CODIGOESCRIT, CODIGOEMPREEND, NOMEEMPRE) "
                  "VALUES (1, 3, 'Residencial Sol')");
  agency_.db.Exec("UPDATE IMOVEL SET CODIGOEMPREEND = 3, COMPLEMENTO = 'ap 31' "
                  "WHERE CODIGOIMOVEL = 5");
  Movimento(true, 1, "2024-01-10", int64_t{2}, "", int64_t{1});

  auto run = Run("5");
  ASSERT_FALSE(run->raised) << run->error;
  EXPECT_EQ(run->Lines()[1],
            "set pEndereco=Rua das Flores, 12  ap 31 - Centro São Paulo - SP - Residencial Sol");
}

// Property 5 has history, yet a code with no rows ("6") and codes that are no number ("abc", "")
// print nothing and raise nothing.
TEST_F(PropertyClosureTest, NoHistoryPrintsNothing) {
  Movimento(true, 1, "2024-01-10", int64_t{0}, "", int64_t{1}, 5);
  for (const char* imovel : {"6", "abc", ""}) {
    auto run = Run(imovel);
    ASSERT_FALSE(run->raised) << run->error;
    EXPECT_TRUE(run->Lines().empty()) << "pCodigoImovel=" << imovel;
  }
}

// The version text is read from the class without running the report.
TEST(PropertyClosureClassTest, Version) {
  PluginHarness plugin("PropertyClosureReport");
  EXPECT_EQ(plugin.Class()->Versao(), "[versao: 1.1.86.0]");
}

}  // namespace
