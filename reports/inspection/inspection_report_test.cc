// The inspection report, driven through its built plug-in on small databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/dataworks/client_dataset.h"
#include "tests/support/plugin_harness.h"
#include "tests/support/recorded_run.h"
#include "tests/support/test_database.h"

namespace {

using testing_support::ParamList;
using testing_support::PluginHarness;
using testing_support::PluginRun;
using testing_support::ShownAt;
using testing_support::Skeleton;
using testing_support::Trace;
using testing_support::TestDatabase;

// Collects the caption texts in run order; every caption event must be for pDadosVistoria.
std::vector<std::string> Captions(const PluginRun& run) {
  std::vector<std::string> texts;
  for (const auto& e : run.sink.Events()) {
    if (e.event == "caption") {
      EXPECT_EQ(e.name, "pDadosVistoria");
      texts.push_back(e.value);
    }
  }
  return texts;
}

// Writes bytes as an SQL hex literal, so the description is stored byte for byte, NUL and
// non-UTF-8 bytes included; "AB" gives x'4142'.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out = "x'";
  for (unsigned char c : bytes) {
    // High nibble first: 0xEF gives "EF".
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + "'";
}

class InspectionReportTest : public ::testing::Test {
 protected:
  // Office 1 in São Paulo, inspector 7, property 10 (an apartment on Rua das
  // Flores) and property 20 (a house without address), contract 100 whose
  // party is João.
  void SetUp() override {
    // The count of live datasets at the start; TearDown checks that the run left it unchanged, so
    // every dataset a run opens must be released, also on errors.
    live_at_start_ = dataworks::TnClientDataSet::LiveCount();
    // The municipality, district, street type and street feed address 1, which is both the
    // office's default address and property 10's address.
    db_.Exec("insert into MUNICIPIO (CODIGOMUNICIPIO, NOMEMUNIC, SIGLAESTADO) values (1, 'SÃO PAULO', 'SP')");
    db_.Exec("insert into BAIRRO (CODIGOBAIRRO, NOMEBAIRRO, CODIGOMUNICIPIO) values (1, 'CENTRO', 1)");
    db_.Exec("insert into TIPOLOGRADORO (CODIGOTIPOLOGRADORO, DSTIPOLOGRADORO) values (1, 'RUA')");
    db_.Exec("insert into LOGRADORO (CODIGOLOGRADORO, NOMELOGRADORO) values (1, 'DAS FLORES')");
    db_.Exec("insert into ENDERECO (CODIGOENDERECO, CODIGOTIPOLOGRADORO, CODIGOLOGRADORO, "
             "CODIGOBAIRRO, CODIGOMUNICIPIO) values (1, 1, 1, 1, 1)");
    db_.Exec("insert into PESSOAFINANCEIRO (CODIGOPESSOAFIN, NOME, INSCFEDERAL) "
             "values (1, 'Imobiliária Central', '12.345.678/0001-90')");
    db_.Exec("insert into ESCRITORIO (CODIGOESCRIT) values (1)");
    // PADRAO 1 makes address 1 the default that the office query joins, which supplies São Paulo
    // for pLocalData.
    db_.Exec("insert into PESSOAENDERECO (CODIGOPESSOAFIN, CODIGOENDERECO, PADRAO) values (1, 1, 1)");
    db_.Exec("insert into USUARIO (CODIGOUSUARIO, NOMEUSUARIO) values (7, 'ana')");
    db_.Exec("insert into TPIMOVEL (CODIGOTPIMOVEL, TIPOIMOVEL, DSTPIMOVEL) values (1, 0, 'APARTAMENTO')");
    db_.Exec("insert into TPIMOVEL (CODIGOTPIMOVEL, TIPOIMOVEL, DSTPIMOVEL) values (2, 0, 'CASA')");
    // Property 10 has number 45 and its own complement AP 12; property 20 has neither address nor
    // number.
    db_.Exec("insert into IMOVEL (CODIGOESCRIT, CODIGOIMOVEL, CODIGOTPIMOVEL, CODIGOENDERECO, "
             "NRENDERECO, COMPLEMENTO) values (1, 10, 1, 1, '45', 'AP 12')");
    db_.Exec("insert into IMOVEL (CODIGOESCRIT, CODIGOIMOVEL, CODIGOTPIMOVEL) values (1, 20, 2)");
    // João, person 30, is the party of contract 100 on property 10.
    AddPerson(30, "João Inquilino");
    db_.Exec("insert into CONTRATO (CODIGOESCRIT, CODIGOCONTRATO, CODIGOIMOVEL, CODIGOPESSOAFIN) "
             "values (1, 100, 10, 30)");
  }

  void TearDown() override {
    EXPECT_EQ(dataworks::TnClientDataSet::LiveCount(), live_at_start_);
  }

  void AddPerson(int code, const std::string& name) {
    // The values bind to the two placeholders in order.
    db_.Exec("insert into PESSOAFINANCEIRO (CODIGOPESSOAFIN, NOME) values (?, ?)",
             {int64_t{code}, name});
  }

  // An inspection of office 1; `contract` and `amends` 0 mean null, and
  // `description` is an SQL expression for the stored bytes.
  void AddInspection(int property, int code, int kind, const std::string& requested,
                     const std::string& done, int contract = 0, int amends = 0,
                     const std::string& description = "null") {
    // dd/mm/yyyy to an ISO date literal.
    auto date = [](const std::string& d) {
      // "05/03/2021" becomes '2021-03-05'; an empty text stores null, as the third inspection's
      // done date does.
      return d.empty() ? std::string("null")
                       : "'" + d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2) + "'";
    };
    // 0 stores null, so an inspection can have no contract or amend nothing.
    auto code_or_null = [](int v) { return v == 0 ? std::string("null") : std::to_string(v); };
    // Every inspection belongs to office 1 and is done by inspector 7.
    db_.Exec("insert into IMOVELVISTORIA (CODIGOESCRIT, CODIGOIMOVEL, CODIGOVISTORIA, "
             "CODIGOVISTORIAADENDO, CODIGOCONTRATO, TIPOVISTORIA, DATASOLICITACAO, DATAVISTORIA, "
             "DESCRICAO, CODIGOUSUARIO) values (1, " +
             std::to_string(property) + ", " + std::to_string(code) + ", " +
             code_or_null(amends) + ", " + code_or_null(contract) + ", " + std::to_string(kind) +
             ", " + date(requested) + ", " + date(done) + ", " + description + ", 7)");
  }

  std::unique_ptr<PluginRun> Run(ParamList params) {
    auto run = harness_.Run(params);
    // Tests that expect an error call harness_.Run themselves, since this fails the test on any
    // raise.
    EXPECT_FALSE(run->raised) << run->error;
    return run;
  }

  static ParamList Period(const std::string& first = "01/01/2021",
                          const std::string& last = "31/12/2021") {
    // Tests change these pairs by index: 0 is the office, 3 the property selection and 4 the
    // inspection selection.
    return {{"pCodigoEscrit", "1"}, {"pDataInicial", first}, {"pDataFinal", last},
            {"pCodigoImovel", ""}, {"pCodigoVistoria", ""}};
  }

  TestDatabase db_;
  PluginHarness harness_{"InspectionReport"};
  int live_at_start_ = 0;
};

TEST_F(InspectionReportTest, VersionAnswersOnTheClass) {
  // Versao is static, so it answers without running a report.
  EXPECT_EQ(harness_.Class()->Versao(), "[versao: 1.1.90.0]");
}

TEST_F(InspectionReportTest, OfficeWithoutRowPrintsAndSetsNothing) {
  AddInspection(10, 1, 0, "05/03/2021", "05/03/2021", 100);
  auto params = Period();
  // Office 2 has no row, so even the heading is absent, and the run ends without raising.
  params[0].second = "2";
  auto run = Run(params);
  EXPECT_TRUE(run->sink.Events().empty()) << ::testing::PrintToString(Trace(*run));
}

TEST_F(InspectionReportTest, NoInspectionInThePeriodSetsOnlyTheHeading) {
  // The only inspection was requested in 2020, outside the default period.
  AddInspection(10, 1, 0, "05/03/2020", "05/03/2020", 100);
  auto run = Run(Period());
  EXPECT_EQ(Trace(*run), (std::vector<std::string>{
                             "set pNomeEmpresa=0001 Imobiliária Central",
                             "set pInscrFederal=CNPJ: 12.345.678/0001-90"}));
}

TEST_F(InspectionReportTest, ThreeInspectionsPrintOnePageEachWithProgressBefore) {
  AddInspection(10, 1, 0, "02/03/2021", "05/03/2021", 100);
  AddInspection(10, 2, 1, "10/06/2021", "12/06/2021", 100);
  // Property 20: kind 2, no contract and no done date.
  AddInspection(20, 1, 2, "01/01/2021", "", 0);
  AddPerson(40, "Carla Dona");
  // Carla is the responsible person of property 20, the one the third tenant line falls back to.
  db_.Exec("insert into IMOVELPESSOA (CODIGOESCRIT, CODIGOIMOVEL, CODIGOPESSOAFIN, RESPONSAVEL) "
           "values (1, 20, 40, '1')");
  // In the pImovel texts, property 10's empty street complement and its own complement AP 12 leave
  // two spaces before "Ap 12", and the empty development leaves a final " - ".
  auto run = Run(Period());

  // The page end follows the first two inspections only.
  EXPECT_EQ(Skeleton(*run), (std::vector<std::string>{
                                "progress 1/3", "section 8", "section 9", "section 10", "page_end",
                                "progress 2/3", "section 8", "section 9", "section 10", "page_end",
                                "progress 3/3", "section 8", "section 9", "section 10"}));
  // Property, then inspection order. Property 20 has neither address nor
  // development, so only the separators of its one-line description remain.
  EXPECT_EQ(ShownAt(*run, 8, "pImovel"),
            (std::vector<std::string>{
                "0010 Apartamento - Rua das Flores, 45  Ap 12 - Centro São Paulo - SP - ",
                "0010 Apartamento - Rua das Flores, 45  Ap 12 - Centro São Paulo - SP - ",
                "0020 Casa -  ,    -   -  - "}));
  EXPECT_EQ(ShownAt(*run, 8, "pTipoDocumento"),
            (std::vector<std::string>{"TERMO DE VISTORIA", "TERMO DE VISTORIA", "TERMO DE VISTORIA"}));
  // Kinds 0, 1 and 2 give their words in property-then-inspection order.
  EXPECT_EQ(ShownAt(*run, 8, "pTipoVistoria"),
            (std::vector<std::string>{"Entrada", "Saída", "Imobiliária"}));
  // The third inspection's null contract prints 0000.
  EXPECT_EQ(ShownAt(*run, 8, "pContrato"), (std::vector<std::string>{"0100", "0100", "0000"}));
  EXPECT_EQ(ShownAt(*run, 8, "pVistoriador"),
            (std::vector<std::string>{"0007 ana", "0007 ana", "0007 ana"}));
  EXPECT_EQ(ShownAt(*run, 8, "pDataSolicitacao"),
            (std::vector<std::string>{"02/03/2021", "10/06/2021", "01/01/2021"}));
  // A null done date prints empty in section 8 but reads as day zero in pLocalData.
  EXPECT_EQ(ShownAt(*run, 8, "pDataVistoria"),
            (std::vector<std::string>{"05/03/2021", "12/06/2021", ""}));
  EXPECT_EQ(ShownAt(*run, 10, "pLocalData"),
            (std::vector<std::string>{"São Paulo, 5 de março de 2021",
                                      "São Paulo, 12 de junho de 2021",
                                      "São Paulo, 30 de dezembro de 1899"}));
  EXPECT_EQ(ShownAt(*run, 10, "pLocador"),
            (std::vector<std::string>{"Imobiliária Central", "Imobiliária Central",
                                      "Imobiliária Central"}));
  // The third has no contract: its tenant line falls back to the property's
  // responsible person.
  EXPECT_EQ(ShownAt(*run, 10, "pLocatario"),
            (std::vector<std::string>{"João Inquilino", "João Inquilino", "Carla Dona"}));
}

TEST_F(InspectionReportTest, AddendumTakesContractFromEarlierInspectionAndTenantFromAmendedOne) {
  // The move-in of property 10 lies before the period; the addendum amends it
  // and carries a contract of its own (200, Pedro) that must not show.
  AddPerson(31, "Pedro Outro");
  db_.Exec("insert into CONTRATO (CODIGOESCRIT, CODIGOCONTRATO, CODIGOIMOVEL, CODIGOPESSOAFIN) "
           "values (1, 200, 10, 31)");
  // Requested in 2020, so it lies outside the period and only the addendum prints.
  AddInspection(10, 1, 0, "10/12/2020", "11/12/2020", 100);
  // Kind 3, with its own contract 200, amending inspection 1.
  AddInspection(10, 2, 3, "15/04/2021", "16/04/2021", 200, 1);
  auto run = Run(Period());

  EXPECT_EQ(Skeleton(*run), (std::vector<std::string>{"progress 1/1", "section 8", "section 9",
                                                      "section 10"}));
  EXPECT_EQ(ShownAt(*run, 8, "pTipoDocumento"), std::vector<std::string>{"ADENDO DE VISTORIA"});
  EXPECT_EQ(ShownAt(*run, 8, "pTipoVistoria"), std::vector<std::string>{"Adendo"});
  // The contract comes from the move-in (100), not from the addendum's own 200.
  EXPECT_EQ(ShownAt(*run, 8, "pContrato"), std::vector<std::string>{"0100"});
  // The tenant is the party of the amended inspection's contract 100, not Pedro.
  EXPECT_EQ(ShownAt(*run, 10, "pLocatario"), std::vector<std::string>{"João Inquilino"});
}

TEST_F(InspectionReportTest, TenantFallsBackToResponsiblePersonElseStaysEmpty) {
  // Property 10: an addendum of an inspection that does not exist, with a
  // responsible person. Property 20: no contract and nobody responsible (an
  // owner who is not the responsible one does not count).
  AddPerson(40, "Carla Dona");
  AddPerson(41, "Bruno Sócio");
  db_.Exec("insert into IMOVELPESSOA (CODIGOESCRIT, CODIGOIMOVEL, CODIGOPESSOAFIN, RESPONSAVEL) "
           "values (1, 10, 40, '1')");
  db_.Exec("insert into IMOVELPESSOA (CODIGOESCRIT, CODIGOIMOVEL, CODIGOPESSOAFIN, RESPONSAVEL) "
           "values (1, 20, 41, '0')");
  // Amends inspection 99, which does not exist, and has no contract of its own.
  AddInspection(10, 5, 3, "15/04/2021", "16/04/2021", 0, 99);
  // No contract, and nobody with RESPONSAVEL 1.
  AddInspection(20, 1, 0, "15/04/2021", "16/04/2021");
  auto run = Run(Period());

  std::vector<std::string> tenant_sets;
  for (const auto& line : Trace(*run)) {
    // rfind at 0 tests for a prefix.
    if (line.rfind("set pLocatario=", 0) == 0) tenant_sets.push_back(line);
  }
  // Each row sets pLocatario twice: the first look-up answers empty, then the fallback sets Carla
  // for property 10 and the empty text again for property 20.
  EXPECT_EQ(tenant_sets, (std::vector<std::string>{"set pLocatario=", "set pLocatario=Carla Dona",
                                                   "set pLocatario=", "set pLocatario="}));
  EXPECT_EQ(ShownAt(*run, 10, "pLocatario"), (std::vector<std::string>{"Carla Dona", ""}));
}

TEST_F(InspectionReportTest, UnknownKindPrintsEmptyWordAndPlainTitle) {
  // Kind 7 is none of 0 to 3, so the word is empty and, not being 3, the title is the plain term.
  AddInspection(10, 1, 7, "15/04/2021", "16/04/2021", 100);
  auto run = Run(Period());
  EXPECT_EQ(ShownAt(*run, 8, "pTipoVistoria"), std::vector<std::string>{""});
  EXPECT_EQ(ShownAt(*run, 8, "pTipoDocumento"), std::vector<std::string>{"TERMO DE VISTORIA"});
}

TEST_F(InspectionReportTest, DatesThatDoNotParseBecomeDayZero) {
  AddInspection(10, 1, 0, "15/04/2021", "16/04/2021", 100);
  // Requested on day zero, 30/12/1899, the date that a blank or unparsable bound becomes.
  AddInspection(10, 2, 0, "30/12/1899", "30/12/1899", 100);
  struct Case {
    const char* first;
    const char* last;
    int printed;
  };
  const Case cases[] = {
      {"", "31/12/2021", 2},           // from 30/12/1899 on: both requests
      {"01/01/2021", "", 0},           // up to 30/12/1899: nothing
      {"abc", "31/12/2021", 2},        // not a date at all
      {"31/02/2021", "31/12/2021", 2}, // an impossible date
      {"01/01/1800", "", 1},           // only the request of day zero
      {"01/01/2021", "31/12/2021", 1}, // only the recent one
  };
  // Each case is a fresh run on the same two inspections.
  for (const auto& c : cases) {
    auto run = Run(Period(c.first, c.last));
    EXPECT_EQ(ShownAt(*run, 8, "pContrato").size(), static_cast<size_t>(c.printed))
        << c.first << " .. " << c.last;
  }
}

TEST_F(InspectionReportTest, SelectionTextsNarrowOnlyWhenNotBlank) {
  AddInspection(10, 1, 0, "15/04/2021", "16/04/2021", 100);
  AddInspection(10, 2, 1, "15/05/2021", "16/05/2021", 100);
  AddInspection(20, 1, 2, "15/06/2021", "16/06/2021");
  struct Case {
    const char* property;
    const char* inspection;
    std::vector<std::string> kinds;
  };
  // Blank or all-space texts do not narrow, and spaces around a code are allowed; 1-15 takes
  // property 10 but not 20, and inspection 1 then leaves only the move-in.
  const Case cases[] = {
      {"   ", " ", {"Entrada", "Saída", "Imobiliária"}},
      {"10", "", {"Entrada", "Saída"}},
      {" 20 ", "", {"Imobiliária"}},
      {"", "2", {"Saída"}},
      {"1-15", "1", {"Entrada"}},
  };
  for (const auto& c : cases) {
    auto params = Period();
    params[3].second = c.property;
    params[4].second = c.inspection;
    auto run = Run(params);
    EXPECT_EQ(ShownAt(*run, 8, "pTipoVistoria"), c.kinds)
        << "'" << c.property << "' '" << c.inspection << "'";
  }
}

TEST_F(InspectionReportTest, MalformedSelectionRaisesAndReleasesEverything) {
  AddInspection(10, 1, 0, "15/04/2021", "16/04/2021", 100);
  auto params = Period();
  // The quotes make the property text an invalid selection.
  params[3].second = "1' OR '1'='1";
  // Called directly, since this run must raise.
  auto run = harness_.Run(params);
  EXPECT_TRUE(run->raised);
  EXPECT_EQ(run->error.rfind("Seleção inválida", 0), 0u) << run->error;
  EXPECT_TRUE(Skeleton(*run).empty());
  // Refused before the office heading is set: the error is all there is.
  EXPECT_EQ(run->Lines().size(), 1u) << run->Lines().front();
  // TearDown checks that no dataset outlived the run.
}

TEST_F(InspectionReportTest, DescriptionBecomesPlainLines) {
  // Rich text with a Windows-1252 escape and a Unicode escape, stored as
  // ASCII; the same saved raw in Windows-1252 (bytes that are not UTF-8); in
  // UTF-8 with its mark; in UTF-16 with its mark; then no description at all,
  // which must not inherit the previous one.
  const std::string expected = "Sala em \xC3\xB3timo estado\r\nCozinha: ma\xC3\xA7\xC3\xA3s\r\n";
  const std::string escaped =
      "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0 Sala em \\'f3timo estado\\par\r\n"
      "Cozinha: ma\\u231?\\'e3s\\par\r\n}";
  // Raw bytes above 0x7F with no mark, so the text is not valid UTF-8.
  const std::string raw1252 = "{\\rtf1\\ansi Sala em \xF3timo estado\\par\r\nCozinha: ma\xE7\xE3s\\par\r\n}";
  const std::string utf8 = "\xEF\xBB\xBF{\\rtf1 Sala em \xC3\xB3timo estado\\par Cozinha: ma\xC3\xA7\xC3\xA3s\\par}";
  std::string utf16 = "\xFF\xFE";
  // Each byte followed by NUL gives little-endian UTF-16 units after the FF FE mark.
  for (char c : std::string("{\\rtf1 Sala em \xF3timo estado\\par Cozinha: ma\xE7\xE3s\\par}")) {
    utf16 += c;
    utf16 += '\0';
  }
  // Inspections 1 to 4 store the four forms, and inspection 5 stores none.
  AddInspection(10, 1, 0, "15/04/2021", "16/04/2021", 100, 0, Hex(escaped));
  AddInspection(10, 2, 0, "15/04/2021", "16/04/2021", 100, 0, Hex(raw1252));
  AddInspection(10, 3, 0, "15/04/2021", "16/04/2021", 100, 0, Hex(utf8));
  AddInspection(10, 4, 0, "15/04/2021", "16/04/2021", 100, 0, Hex(utf16));
  AddInspection(10, 5, 0, "15/04/2021", "16/04/2021", 100);
  auto run = Run(Period());

  // Captions come in inspection order, and the last one is empty.
  EXPECT_EQ(Captions(*run), (std::vector<std::string>{expected, expected, expected, expected, ""}));
  // The caption is in place before the description section prints.
  auto trace = Trace(*run);
  auto caption = std::find(trace.begin(), trace.end(), "caption pDadosVistoria=" + expected);
  ASSERT_NE(caption, trace.end());
  // The first caption precedes the first section 8, so it is set before sections 8 and 9 print.
  EXPECT_LT(caption, std::find(trace.begin(), trace.end(), "section 8"));
}

}  // namespace

namespace {

TEST_F(InspectionReportTest, FailingTenantLookUpRaisesAndReleasesEverything) {
  // A responsible flag that is not a number makes the engine fail the
  // responsible-person query while the first inspection prints.
  AddPerson(40, "Carla Dona");
  // RESPONSAVEL holds 'S', which the engine cannot compare with 1.
  db_.Exec("insert into IMOVELPESSOA (CODIGOESCRIT, CODIGOIMOVEL, CODIGOPESSOAFIN, RESPONSAVEL) "
           "values (1, 20, 40, 'S')");
  // There is no contract on property 20, so the first row's tenant falls back to the failing
  // look-up.
  AddInspection(20, 1, 0, "15/04/2021", "16/04/2021");
  AddInspection(20, 2, 0, "15/05/2021", "16/05/2021");
  auto run = harness_.Run(Period());
  EXPECT_TRUE(run->raised);
  // The engine's message reaches the run's error.
  EXPECT_NE(run->error.find("conversion error"), std::string::npos) << run->error;
  // The failure comes in the first row's tenant look-up, after sections 8 and 9 and before section
  // 10, and ends the run there.
  EXPECT_EQ(Skeleton(*run), (std::vector<std::string>{"progress 1/2", "section 8", "section 9"}));
  // TearDown checks that no dataset outlived the run.
}

}  // namespace
