/*
 * Checks DownloadName on four parsed layouts (a date range, a single date, no dates, and no
 * title), comparing each name built from title, period and extension with the expected text.
 */
#include "host/report-server/http/download_name.h"

#include <gtest/gtest.h>

namespace reportserver {
namespace {

TEST(DownloadName, TitleAndPeriodInPlainLetters) {
  // The range's start names its end through range_end. The cases show three things: a lowercase
  // 'pdatafinal' edit still replaces the end's default, an empty start gives 'ate-' plus the end,
  // and an empty end leaves only the start, trimmed of its spaces.
  const auto ledger = printworks::TnLayout::Parse(R"({"title": "Movimentação de Placas", "form": [
      {"name": "pCodigoEscrit", "default": "1"},
      {"name": "pDataInicial", "default": "01/01/2024", "kind": "date", "range_end": "pDataFinal"},
      {"name": "pDataFinal", "default": "31/12/2024", "kind": "date"}]})");
  const auto stock = printworks::TnLayout::Parse(
      R"({"title": "Estoque de Placas / por Imóvel", "form": [{"name": "pDataBase", "default": "31/12/2024", "kind": "date"}]})");
  const auto plain = printworks::TnLayout::Parse(R"({"title": "Países", "form": []})");
  // With no title the name falls back to 'Relatorio', as the last case expects.
  const auto untitled = printworks::TnLayout::Parse(R"({"form": []})");
  struct Case {
    // Held by reference, so each case borrows one of the layouts above, which live for the whole
    // loop.
    const printworks::TnLayout& layout;
    std::vector<hosting::Edit> params;
    std::string expected;
  } cases[] = {
      {ledger, {{"pdatafinal", "31/03/2024"}}, "Movimentacao-de-Placas-01-01-2024-a-31-03-2024.pdf"},
      {ledger, {{"pDataInicial", ""}}, "Movimentacao-de-Placas-ate-31-12-2024.pdf"},
      {ledger, {{"pDataInicial", " 02/02/2024 "}, {"pDataFinal", ""}}, "Movimentacao-de-Placas-02-02-2024.pdf"},
      {stock, {}, "Estoque-de-Placas-por-Imovel-31-12-2024.pdf"},
      {plain, {}, "Paises.pdf"},
      {untitled, {}, "Relatorio.pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DownloadName(c.layout, c.params, "pdf"), c.expected);
  }
  // Nothing from a value can leave the name's letters: no quote, slash or dots.
  EXPECT_EQ(DownloadName(ledger, {{"pDataInicial", "\"../x\r\n"}}, "csv"),
            "Movimentacao-de-Placas-x-a-31-12-2024.csv");
}

}  // namespace
}  // namespace reportserver
