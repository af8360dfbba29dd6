// KeyReceiptReport driven through its built plug-in on small real databases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/sql.h"
#include "tests/support/plugin_harness.h"
#include "tests/support/recorded_run.h"
#include "tests/support/test_database.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::OnlyTheError;
using testing_support::ParamList;
using testing_support::PluginHarness;
using testing_support::PluginRun;
using testing_support::SetsOf;
using testing_support::Skeleton;
using testing_support::TestDatabase;

// The date Run passes by default, day 10 in the dd/mm/yyyy form; Mov's day argument 10 matches it.
constexpr const char* kDia = "10/03/2026";

// Office 1 with its address and a three-day return deadline, two users, two
// registered takers (one without a tax number) and property 42 with keys 1
// to 4 on board Q1.
class KeyReceiptTest : public testing::Test {
 protected:
  void SetUp() override {
    // Person 1 is also office 1, which is how SQLEmpresa finds the office name and tax number.
    db_.Exec("insert into PESSOAFINANCEIRO (CODIGOPESSOAFIN, NOME, INSCFEDERAL) "
             "values (1, 'Imobiliária Central', '12.345.678/0001-90')");
    db_.Exec("insert into ESCRITORIO (CODIGOESCRIT) values (1)");
    // Three days make the expected return date 13/03/2026.
    db_.Exec("insert into EMPRESACONFIGURACAO (CODIGOESCRIT, DIASDEVOLUCAOCHAVE) values (1, 3)");
    db_.Exec("insert into PESSOAENDERECO (CODIGOPESSOAFIN, CODIGOENDERECO) values (1, 10)");
    // Address 10 belongs to the office and address 20 to property 42; both share neighbourhood and
    // city.
    db_.Exec("insert into ENDERECO (CODIGOENDERECO, CODIGOTIPOLOGRADORO, CODIGOLOGRADORO, "
             "CODIGOBAIRRO, CODIGOMUNICIPIO) values (10, 1, 1, 1, 1)");
    db_.Exec("insert into ENDERECO (CODIGOENDERECO, CODIGOTIPOLOGRADORO, CODIGOLOGRADORO, "
             "CODIGOBAIRRO, CODIGOMUNICIPIO) values (20, 1, 2, 1, 1)");
    db_.Exec("insert into TIPOLOGRADORO (CODIGOTIPOLOGRADORO, DSTIPOLOGRADORO) values (1, 'Rua')");
    db_.Exec("insert into LOGRADORO (CODIGOLOGRADORO, NOMELOGRADORO) values (1, 'Direita')");
    db_.Exec("insert into LOGRADORO (CODIGOLOGRADORO, NOMELOGRADORO) values (2, 'das Flores')");
    db_.Exec("insert into BAIRRO (CODIGOBAIRRO, NOMEBAIRRO) values (1, 'Centro')");
    // Stored uppercase, so the heading shows Capitalize's result.
    db_.Exec("insert into MUNICIPIO (CODIGOMUNICIPIO, NOMEMUNIC, SIGLAESTADO) "
             "values (1, 'SÃO PAULO', 'SP')");
    db_.Exec("insert into USUARIO (CODIGOUSUARIO, NOMEUSUARIO, NOMEUSUARIOCOMPL) "
             "values (5, 'ana', 'Ana Souza')");
    db_.Exec("insert into USUARIO (CODIGOUSUARIO, NOMEUSUARIO, NOMEUSUARIOCOMPL) "
             "values (6, 'bruno', 'Bruno Lima')");
    // User 0 exists so that pCodigoUsuario "0" can select a real user.
    db_.Exec("insert into USUARIO (CODIGOUSUARIO, NOMEUSUARIO, NOMEUSUARIOCOMPL) "
             "values (0, 'admin', 'Administrador')");
    // Person 100 has a tax number and person 101 has none, which gives pDocumento its two forms.
    db_.Exec("insert into PESSOAFINANCEIRO (CODIGOPESSOAFIN, NOME, TIPOINSCFEDERAL, INSCFEDERAL) "
             "values (100, 'Carlos Pereira', 0, '123.456.789-00')");
    db_.Exec("insert into PESSOAFINANCEIRO (CODIGOPESSOAFIN, NOME) values (101, 'Diana Reis')");
    db_.Exec("insert into TPIMOVEL (CODIGOTPIMOVEL, TIPOIMOVEL, DSTPIMOVEL) "
             "values (1, 1, 'Apartamento')");
    db_.Exec("insert into IMOVEL (CODIGOESCRIT, CODIGOIMOVEL, CODIGOTPIMOVEL, CODIGOENDERECO, "
             "NRENDERECO, COMPLEMENTO) values (1, 42, 1, 20, '100', 'fundos')");
    // Column 3 and row 4 give "Quadro: 3 x 4" for every key.
    db_.Exec("insert into LOCALCHAVE (CODIGOLOCALCHAVE, CODIGOESCRIT, QUADRO, COLUNA, LINHA) "
             "values (7, 1, 'Q1', 3, 4)");
    for (int chave = 1; chave <= 4; ++chave) {
      db_.Exec("insert into IMOVELCHAVE (CODIGOESCRIT, CODIGOIMOVEL, CODIGOCHAVE, REFERENCIA, "
               "CODIGOLOCALCHAVE) values (1, 42, :chave, :ref, 7)",
               {int64_t{chave}, "CH-" + std::to_string(chave)});
    }
  }

  // One movement of key `chave` of property 42 on day `dia` of March 2026;
  // `pessoa` 0 and `nome` empty leave those columns null.
  void Mov(int chave, int seq, int tipo, int dia, int usuario, int pessoa,
           const std::string& nome = "") {
    vcl::VariantArray values = {int64_t{chave}, int64_t{seq}, int64_t{tipo},
                                vcl::DateTimeValue{vcl::EncodeDate(2026, 3, dia)},
                                int64_t{usuario}};
    // With person 0 the PES join finds no name, so NOMEPESSOA rests on the typed name alone.
    values.push_back(pessoa ? vcl::Variant{int64_t{pessoa}} : vcl::Variant{vcl::Null{}});
    values.push_back(nome.empty() ? vcl::Variant{vcl::Null{}} : vcl::Variant{nome});
    db_.Exec("insert into IMOVELCHAVEMOVIMENTO (CODIGOESCRIT, CODIGOIMOVEL, CODIGOCHAVE, SEQ, "
             "TIPOMOVIMENTO, DATAMOVIMENTO, CODIGOUSUARIO, CODIGOPESSOAFIN, NOMEPESSOA) "
             "values (1, 42, :chave, :seq, :tipo, :data, :usuario, :pessoa, :nome)",
             values);
  }

  // By default every filter is blank, so the office and the day alone select the hand-outs.
  std::unique_ptr<PluginRun> Run(const ParamList& extra = {}) {
    ParamList params = {{"pCodigoEscrit", "1"},    {"pDataMovimento", kDia},
                        {"pCodigoImovel", ""},     {"pCodigoUsuario", ""},
                        {"pCodigoPessoaFin", ""},  {"pNomePes", ""},
                        {"pFiltro", ""}};
    // An extra parameter with a known name replaces the default; an unknown name is appended.
    for (const auto& [name, value] : extra) {
      bool replaced = false;
      for (auto& p : params) {
        if (p.first == name) p.second = value, replaced = true;
      }
      if (!replaced) params.emplace_back(name, value);
    }
    // The count is compared around the run, so datasets must be released even when the run raises.
    const int live = dataworks::TnClientDataSet::LiveCount();
    auto run = harness_.Run(params);
    EXPECT_EQ(dataworks::TnClientDataSet::LiveCount(), live) << "a dataset outlived the report";
    return run;
  }

  // One letter per printed key (its pChave) and "|" per closed receipt.
  static std::string Receipts(const PluginRun& run) {
    std::string out;
    for (const auto& line : run.Lines()) {
      // "set pChave=" is 11 characters long, so the digit taken is the key code; the keys here are
      // all single-digit.
      if (line.rfind("set pChave=", 0) == 0) out += line.substr(11, 1);
      if (line == "page_end") out += "|";
    }
    return out;
  }

  TestDatabase db_;
  PluginHarness harness_{"KeyReceiptReport"};
};

TEST_F(KeyReceiptTest, VersionAnswersOnTheClass) {
  EXPECT_EQ(harness_.Class()->Versao(), "[versao: 1.0.0.0]");
}

// Same taker and same user, so both keys share one receipt and section 11 with page_end appear
// once, at the end.
TEST_F(KeyReceiptTest, TwoKeysToOneTakerByOneUserMakeOneFullReceipt) {
  Mov(1, 1, 1, 10, 5, 100);
  Mov(2, 1, 1, 10, 5, 100);
  auto run = Run();
  ASSERT_FALSE(run->raised) << run->error;
  // Both keys belong to property 42, so their property lines are identical.
  const std::vector<std::string> key_lines = {
      "set pImovel=00042 APARTAMENTO RUA DAS FLORES, 100 - CENTRO - SÃO PAULO/SP",
      "section 8",
      "section 9",
  };
  std::vector<std::string> expected = {
      "set pNomeEmpresa=0001 Imobiliária Central",
      "set pCidade=São Paulo",
      "set pUF=SP",
      "set pInscrFederal=CNPJ: 12.345.678/0001-90",
      "set pDataHoraDevolucao=13/03/2026",
  };
  for (int chave = 1; chave <= 2; ++chave) {
    expected.insert(expected.end(), key_lines.begin(), key_lines.end());
    const std::string n = std::to_string(chave);
    expected.insert(expected.end(), {
        "set pChave=" + n + " | CH-" + n + " | Quadro: 3 x 4",
        "section 10",
        "set pCodUsuario=5",
        "set pNomeUsuario=Ana Souza",
        "set pNomePes=Carlos Pereira",
        "set pDocumento= - 123.456.789-00",
        "set pDia=10",
        "set pMes=Março",
        "set pAno=2026",
        "progress " + n + "/2",
    });
  }
  expected.insert(expected.end(), {"section 11", "page_end"});
  EXPECT_EQ(run->Lines(), expected);
}

// Only day-10 hand-outs are fetched: the SEQ 1 rows of keys 1 to 4. Key 3's SEQ 2 is on day 11.
TEST_F(KeyReceiptTest, AnsweredHandOutsAreSkippedOthersPrint) {
  Mov(1, 1, 1, 10, 5, 100);  // returned the same day
  Mov(1, 2, 2, 10, 5, 100);
  Mov(2, 1, 1, 10, 5, 100);  // written off later
  Mov(2, 2, 3, 12, 5, 100);
  Mov(3, 1, 1, 10, 5, 100);  // handed out again later: prints
  Mov(3, 2, 1, 11, 5, 100);
  Mov(4, 7, 1, 10, 5, 100);  // latest movement of its key: prints
  auto run = Run();
  ASSERT_FALSE(run->raised) << run->error;
  // Key 2's write-off on day 12 is still found, because the full movement list spans every day.
  EXPECT_EQ(Receipts(*run), "34|");
  // Progress counts printed movements only; the total is every row fetched.
  std::vector<std::string> progress;
  for (const auto& line : Skeleton(*run)) {
    if (line.rfind("progress", 0) == 0) progress.push_back(line);
  }
  EXPECT_THAT(progress, ElementsAre("progress 1/4", "progress 2/4"));
}

// Key 2 keeps the name of key 1 but changes user, which splits "1|2|". Keys 3 and 4 share Diana
// and user 6, giving "34|".
TEST_F(KeyReceiptTest, ReceiptsSplitByTakerNameAndByUser) {
  // Sorted by name: Carlos (user 5, then 6 by key order), then Diana.
  Mov(1, 1, 1, 10, 5, 100);
  Mov(2, 1, 1, 10, 6, 100);
  Mov(3, 1, 1, 10, 6, 101);
  Mov(4, 1, 1, 10, 6, 101);
  auto run = Run();
  ASSERT_FALSE(run->raised) << run->error;
  EXPECT_EQ(Receipts(*run), "1|2|34|");
  EXPECT_THAT(SetsOf(*run, "pNomeUsuario"),
              ElementsAre("Ana Souza", "Bruno Lima", "Bruno Lima", "Bruno Lima"));
  // Diana has no tax number, so her keys get an empty pDocumento.
  EXPECT_THAT(SetsOf(*run, "pDocumento"), ElementsAre(" - 123.456.789-00", " - 123.456.789-00", "", ""));
}

TEST_F(KeyReceiptTest, SkippedHandOutsNeitherSplitNorKeepOpenAReceipt) {
  struct Case {
    const char* name;
    std::vector<int> takers;     // per key 1..n: 100 or 101
    std::vector<bool> answered;  // per key: returned the same day
    const char* expected;
  };
  const Case cases[] = {
      {"last printed key followed by skipped ones of the same taker",
       {100, 100, 100}, {false, true, true}, "1|"},
      {"skipped key between two printed keys of one taker",
       {100, 100, 100}, {false, true, false}, "13|"},
      {"skipped key of the same taker before the next taker",
       {100, 100, 101}, {false, true, false}, "1|3|"},
      {"next taker's first key skipped",
       {100, 101, 101}, {false, true, false}, "1|3|"},
      {"every key answered", {100, 101}, {true, true}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from no movements; the other fixture rows stay.
    db_.Exec("delete from IMOVELCHAVEMOVIMENTO");
    for (size_t i = 0; i < c.takers.size(); ++i) {
      const int chave = static_cast<int>(i) + 1;
      Mov(chave, 1, 1, 10, 5, c.takers[i]);
      // The answer is a return with SEQ 2 on the same day, so it is not fetched but is found as
      // the successor.
      if (c.answered[i]) Mov(chave, 2, 2, 10, 5, c.takers[i]);
    }
    auto run = Run();
    ASSERT_FALSE(run->raised) << run->error;
    EXPECT_EQ(Receipts(*run), c.expected);
    // Every page end follows a closing section.
    const auto shape = Skeleton(*run);
    for (size_t i = 0; i < shape.size(); ++i) {
      if (shape[i] == "page_end") {
        // A page end can only follow a closing section, whether the receipt ended on a taker
        // change or at the end of the rows.
        EXPECT_EQ(shape[i - 1], "section 11");
      }
    }
  }
}

TEST_F(KeyReceiptTest, DifferentTakerNamesNeverShareAReceipt) {
  // Names are compared themselves: neighbours that differ only in case or
  // accents never merge, nor do the first two, whose 32-bit FNV-1a hashes
  // are equal.
  Mov(4, 1, 1, 10, 5, 0, "Cliente kaixrmq");
  Mov(5, 1, 1, 10, 5, 0, "Cliente zglvpvv");
  Mov(1, 1, 1, 10, 5, 0, "JOSE");
  Mov(2, 1, 1, 10, 5, 0, "Jose");
  Mov(3, 1, 1, 10, 5, 0, "José");
  auto run = Run();
  ASSERT_FALSE(run->raised) << run->error;
  EXPECT_EQ(Receipts(*run), "4|5|1|2|3|");
}

TEST_F(KeyReceiptTest, TypedNameWinsAndUnnamedTakerFallsBackToTheUser) {
  // Keys 1 and 2 both end with a null name, compare equal as empty strings and share user 5, so
  // they form one receipt.
  Mov(1, 1, 1, 10, 5, 0);                    // nobody: user's name
  Mov(2, 1, 1, 10, 5, 0, "   ");             // blank typed name: nobody
  Mov(3, 1, 1, 10, 6, 100, "Zélia Portador");  // typed name over the person
  auto run = Run();
  ASSERT_FALSE(run->raised) << run->error;
  // The two unnamed hand-outs group on the empty name; Zélia sorts last.
  EXPECT_EQ(Receipts(*run), "12|3|");
  EXPECT_THAT(SetsOf(*run, "pNomePes"), ElementsAre("Ana Souza", "Ana Souza", "Zélia Portador"));
  // Zélia's row still joins the registered person's tax number.
  EXPECT_THAT(SetsOf(*run, "pDocumento"), ElementsAre("", "", " - 123.456.789-00"));
}

TEST_F(KeyReceiptTest, FiltersNarrowTheHandOuts) {
  Mov(1, 1, 1, 10, 5, 100);
  // User 0 is what the pCodigoUsuario "0" case selects.
  Mov(2, 1, 1, 10, 0, 101);
  Mov(3, 1, 1, 10, 6, 0, "José da Silva");
  Mov(4, 1, 2, 10, 5, 100);  // a return: never a hand-out
  Mov(1, 0, 1, 9, 5, 100);  // the day before
  // Same key and day but office 2, so it appears only if a condition escaped the office filter.
  db_.Exec("insert into IMOVELCHAVEMOVIMENTO (CODIGOESCRIT, CODIGOIMOVEL, CODIGOCHAVE, SEQ, "
           "TIPOMOVIMENTO, DATAMOVIMENTO, CODIGOUSUARIO) values (2, 42, 1, 1, 1, '2026-03-10', 5)");
  struct Case {
    ParamList params;
    const char* expected;
  };
  // Non-integer texts such as "x", "5 " and " 101" fall back to no filter. " silva " is trimmed
  // before matching, and "o'brien" runs without error but matches nothing.
  const Case cases[] = {
      {{}, "1|2|3|"},
      {{{"pCodigoUsuario", ""}}, "1|2|3|"},
      {{{"pCodigoUsuario", "0"}}, "2|"},
      {{{"pCodigoUsuario", "5"}}, "1|"},
      {{{"pCodigoUsuario", "x"}}, "1|2|3|"},
      {{{"pCodigoUsuario", "5 "}}, "1|2|3|"},  // blanks: not an integer, every user
      {{{"pCodigoPessoaFin", "101"}}, "2|"},
      {{{"pCodigoPessoaFin", " 101"}}, "1|2|3|"},
      {{{"pCodigoImovel", "42"}}, "1|2|3|"},
      {{{"pCodigoImovel", "43"}}, ""},
      {{{"pNomePes", " silva "}}, "3|"},
      {{{"pNomePes", "o'brien"}}, ""},
      {{{"pDataMovimento", "09/03/2026"}}, "1|"},
      // The free condition replaces the type, user and person filters.
      {{{"pFiltro", "CHM.CODIGOCHAVE >= 3"}, {"pCodigoUsuario", "0"}, {"pCodigoPessoaFin", "101"}},
       "4|3|"},
      // Enclosed, an "or" cannot reach another office or another day.
      {{{"pFiltro", "1=0 or CHM.CODIGOESCRIT = 2"}}, ""},
      {{{"pFiltro", "1=0 or CHM.DATAMOVIMENTO = '2026-03-09'"}}, ""},
  };
  for (const Case& c : cases) {
    // Only the first parameter names the case.
    SCOPED_TRACE(c.params.empty() ? "no filter" : c.params.front().first + "=" + c.params.front().second);
    auto run = Run(c.params);
    ASSERT_FALSE(run->raised) << run->error;
    EXPECT_EQ(Receipts(*run), c.expected);
  }
}

// The only movement is a return, so the query is empty and even the heading is skipped.
TEST_F(KeyReceiptTest, NothingToPrintSetsNothing) {
  Mov(1, 1, 2, 10, 5, 100);
  auto run = Run();
  ASSERT_FALSE(run->raised) << run->error;
  EXPECT_TRUE(run->Lines().empty());
}

TEST_F(KeyReceiptTest, OfficeWithoutConfigurationOrWithoutItsRow) {
  // With no configured days, the due date is the day itself.
  db_.Exec("delete from EMPRESACONFIGURACAO");
  Mov(1, 1, 1, 10, 5, 100);
  auto run = Run();
  ASSERT_FALSE(run->raised) << run->error;
  EXPECT_THAT(SetsOf(*run, "pDataHoraDevolucao"), ElementsAre("10/03/2026"));

  // The inner join with ESCRITORIO now yields no office row, yet the receipt still prints, with
  // code 0000 and empty texts.
  db_.Exec("delete from ESCRITORIO");
  run = Run();
  ASSERT_FALSE(run->raised) << run->error;
  EXPECT_THAT(SetsOf(*run, "pNomeEmpresa"), ElementsAre("0000 "));
  EXPECT_THAT(SetsOf(*run, "pInscrFederal"), ElementsAre("CNPJ: "));
  EXPECT_THAT(SetsOf(*run, "pCidade"), ElementsAre(""));
  EXPECT_THAT(SetsOf(*run, "pDataHoraDevolucao"), ElementsAre("10/03/2026"));
  EXPECT_EQ(Receipts(*run), "1|");
}

TEST_F(KeyReceiptTest, FailuresReachTheHost) {
  Mov(1, 1, 1, 10, 5, 100);
  {
    // An unknown column in the free condition makes the hand-out query fail with the database's
    // message.
    auto run = Run({{"pFiltro", "NO_SUCH_COLUMN = 1"}});
    EXPECT_TRUE(run->raised);
    EXPECT_THAT(run->error, HasSubstr("NO_SUCH_COLUMN"));
    EXPECT_TRUE(OnlyTheError(*run));
  }
  {
    // An empty date raises while the parameters are read.
    auto run = Run({{"pDataMovimento", ""}});
    EXPECT_TRUE(run->raised);
    EXPECT_TRUE(OnlyTheError(*run));
  }
}

TEST_F(KeyReceiptTest, FreeConditionCannotChangeTheDatabase) {
  db_.Exec("create table RASTRO (N integer)");
  // GRAVAR inserts into RASTRO each time it is selected, so a count of 0 afterwards shows the free
  // condition wrote nothing.
  db_.Exec("create procedure GRAVAR returns (N integer) as begin "
           "insert into RASTRO (N) values (1); N = 1; suspend; end");
  Mov(1, 1, 1, 10, 5, 100);
  auto run = Run({{"pFiltro", "exists (select N from GRAVAR)"}});
  EXPECT_TRUE(run->raised);
  EXPECT_THAT(run->error, HasSubstr("read-only"));
  auto rows = dataworks::ExecutarSQL("select count(*) from RASTRO", {});
  EXPECT_EQ(rows->Fields(0).AsInteger(), 0);
}

}  // namespace
