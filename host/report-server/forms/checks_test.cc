/*
 * Drives CheckForm with one parsed layout and a counter over a few fixed codes. The first test
 * runs a table of control texts, each expecting either no problem or exactly one, on a named
 * control, whose message contains a given part. The second checks form order, one problem per
 * control, a range not compared with a bad end, and that an empty counter skips the code check.
 * Both reset vcl's format settings first, so dates like 31/03/2024 and numbers like 10,5 are read
 * under the same settings in every run.
 */
#include "host/report-server/forms/checks.h"

#include <gtest/gtest.h>

#include <set>

#include "host/vcl/format_settings.h"

namespace reportserver {
namespace {

const printworks::TnLayout& Layout() {
  // Parsed once and kept for every case. The range_end keys pair pDataInicial with pDataFinal and
  // pValor with pValor_1, which the 'Anterior a' and 'Menor que' cases rely on.
  static const printworks::TnLayout layout = printworks::TnLayout::Parse(R"({"form": [
      {"name": "pCodigoEscrit", "caption": "Escritório", "lookup": "escritorios"},
      {"name": "pCodigoImovel", "caption": "Imóveis", "lookup": "imoveis", "kind": "selection"},
      {"name": "pCodigoPessoa", "caption": "Pessoa", "lookup": "pessoas"},
      {"name": "pDataInicial", "caption": "Data inicial", "kind": "date", "range_end": "pDataFinal"},
      {"name": "pDataFinal", "caption": "Data final", "kind": "date"},
      {"name": "pValor", "caption": "Valor de", "kind": "number", "range_end": "pValor_1"},
      {"name": "pValor_1", "caption": "Valor até", "kind": "number"},
      {"name": "pNome", "caption": "Nome"}]})");
  return layout;
}

// Offices 1 and 2; properties 1 to 5 of office 1 only; persons 7.
int Count(const LookupList& list, const std::string& item, const std::string& office) {
  static const std::set<std::string> offices = {"1", "2"}, persons = {"7"};
  const std::string name = list.name;
  if (name == "escritorios") return static_cast<int>(offices.count(item));
  if (name == "pessoas") return static_cast<int>(persons.count(item));
  if (name == "imoveis") {
    // An empty office counts the property as found. When pCodigoEscrit is 9 and has no record, the
    // form's office narrows nothing, so "5" is found here and only the office is reported; office
    // 2 gives 0, and the property is reported.
    if (office != "1" && !office.empty()) return 0;
    // The items of "1-5; 3-9" and the single codes 1 and 5 match; "12" and "20-30" do not.
    return item == "1" || item == "5" || item == "1-5" || item == "3-9" ? 1 : 0;
  }
  return 0;
}

TEST(CheckForm, FindsWhatWouldStopOrEmptyTheRun) {
  vcl::ResetFormatSettings();
  struct Case {
    std::map<std::string, std::string> texts;
    std::string name;     // the control with the problem, empty for none
    std::string message;  // a part of its message
  } cases[] = {
      {{{"pCodigoEscrit", "1"}, {"pDataInicial", "01/01/2024"}, {"pDataFinal", "31/03/2024"},
        {"pCodigoImovel", "1-5; 3-9"}, {"pValor", "10,5"}, {"pValor_1", "11"}, {"pNome", "x;y"}},
       "", ""},
      {{{"pDataInicial", "31/02/2024"}}, "pDataInicial", "Data inválida: '31/02/2024'"},
      {{{"pDataFinal", "ontem"}}, "pDataFinal", "dd/mm/aaaa"},
      {{{"pDataInicial", "01/04/2024"}, {"pDataFinal", "31/03/2024"}},
       "pDataFinal", "Anterior a 'Data inicial' (01/04/2024)"},
      {{{"pValor", "20"}, {"pValor_1", "3,5"}}, "pValor_1", "Menor que 'Valor de' (20)"},
      {{{"pValor", "1.000,00"}}, "pValor", "Número inválido"},
      {{{"pCodigoImovel", "1-;8"}}, "pCodigoImovel", "Seleção inválida"},
      {{{"pCodigoImovel", "9-2"}}, "pCodigoImovel", "começa depois de terminar"},
      {{{"pCodigoEscrit", "xyz"}}, "pCodigoEscrit", "Código inválido: 'xyz'"},
      {{{"pCodigoEscrit", "999"}}, "pCodigoEscrit", "Nenhum escritório com o código 999"},
      {{{"pCodigoEscrit", "0"}}, "pCodigoEscrit", "Nenhum escritório com o código 0"},
      {{{"pCodigoPessoa", "0"}}, "", ""},  // 0 is "all" for a single code
      {{{"pCodigoPessoa", "8"}}, "pCodigoPessoa", "código 8"},
      {{{"pCodigoEscrit", "1"}, {"pCodigoImovel", "5; 12"}}, "pCodigoImovel", "imóvel com o código 12"},
      {{{"pCodigoEscrit", "1"}, {"pCodigoImovel", "20-30"}}, "pCodigoImovel", "código entre 20 e 30"},
      // The same property code in another office is no record of that office;
      // a bad office narrows nothing.
      {{{"pCodigoEscrit", "9"}, {"pCodigoImovel", "5"}}, "pCodigoEscrit", "código 9"},
      {{{"pCodigoEscrit", "2"}, {"pCodigoImovel", "5"}}, "pCodigoImovel", "código 5"},
      {{{"pDataInicial", ""}, {"pDataFinal", "  "}, {"pCodigoImovel", ""}}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.texts));
    std::vector<Problem> problems = CheckForm(Layout(), c.texts, Count);
    if (c.name.empty()) {
      // The message is built only when the expectation fails, so front() is reached only when
      // there is at least one problem.
      EXPECT_TRUE(problems.empty()) << problems.front().name << ": " << problems.front().message;
      continue;
    }
    // ASSERT ends the whole test at the first case with a wrong count, skipping the cases after
    // it.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].name, c.name);
    EXPECT_NE(problems[0].message.find(c.message), std::string::npos) << problems[0].message;
  }
}

TEST(CheckForm, ReportsEveryControlInFormOrderAndChecksNoCodesWithoutACounter) {
  vcl::ResetFormatSettings();
  const std::map<std::string, std::string> texts = {
      {"pDataFinal", "x"}, {"pCodigoEscrit", "999"}, {"pValor", "y"}, {"pValor_1", "1"}};
  std::vector<Problem> problems = CheckForm(Layout(), texts, Count);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].name, "pCodigoEscrit");
  EXPECT_EQ(problems[1].name, "pDataFinal");
  EXPECT_EQ(problems[2].name, "pValor");  // the range is not compared with a bad end
  // Without a counter the 999 office is not looked up, which leaves only the date and number
  // problems.
  EXPECT_EQ(CheckForm(Layout(), texts, {}).size(), 2u);
}

}  // namespace
}  // namespace reportserver
