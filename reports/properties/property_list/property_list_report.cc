/*
 * Prints the office's properties grouped by property type. caregarDados builds the query from the
 * filter parameters and runs it into FCDS. ordenar may re-sort the rows, always keeping the type
 * first. ImprimirInterno then walks the rows: it prints a group header through imprimirD0 when the
 * type text changes, a detail line per row, and a group total when the next row's type differs or
 * the rows run out. After the last group come the grand total and, on request, a count per type. A
 * Totais value lives for one run; ImprimirTotalTipo resets its group sums after each group and
 * records each group's caption and count for the closing summary. An empty result prints nothing
 * at all.
 */
#include "reports/properties/property_list/property_list_report.h"

#include "frame/field_map.h"
#include "frame/integer_text.h"
#include "frame/nrw_base_dll_reg.h"
#include "frame/ordering.h"
#include "host/dataworks/sql.h"
#include "host/printworks/param.h"
#include "host/typeworks/typeworks.h"
#include "host/vcl/convert.h"
#include "host/vcl/strings.h"
#include "host/vcl/variant.h"
#include "reports/properties/common/listing_common.h"

NRW_REGISTER_REPORT(TPropertyListReport);

namespace {

// The listing query up to its WHERE conditions; it ends with one blank.
const char* const kSqlImoveis =
    "SELECT DISTINCT I.CODIGOIMOVEL, I.NEGOCIACAO, I.BAIXADO, I.DTCADASTRO, I.REF "
    ", TI.TIPOIMOVEL, PRO.CODIGOPESSOAFIN, PRO.NOME, IV.VLRVENDA, IV.VLRLOCACAO, "
    "(SELECT CASE WHEN (COUNT(IP.CODIGOPESSOAFIN)>1) THEN '(*)' WHEN "
    "(COUNT(IP.CODIGOPESSOAFIN)<=1) THEN '' END AS QTDPROP FROM IMOVELPESSOA IP "
    "WHERE IP.CODIGOIMOVEL = I.CODIGOIMOVEL) AS QUANTIDADEPROP, "
    "COALESCE(E.ENDERECO1, '')||', '|| COALESCE(I.NRENDERECO, '')||' '|| "
    "COALESCE(E.COMPLEMENTO, '')||' '||COALESCE(I.COMPLEMENTO,'')||' - '|| "
    "COALESCE(E.ENDERECO2, '') ENDERECO FROM IMOVEL I INNER JOIN TPIMOVEL TI ON "
    "I.CODIGOTPIMOVEL = TI.CODIGOTPIMOVEL LEFT JOIN VENDERECO E ON "
    "I.CODIGOENDERECO = E.CODIGOENDERECO JOIN IMOVELPESSOA IP ON I.CODIGOESCRIT = "
    "IP.CODIGOESCRIT AND I.CODIGOIMOVEL = IP.CODIGOIMOVEL LEFT join "
    "PessoaFinanceiro PRO ON IP.CODIGOPESSOAFIN = PRO.CODIGOPESSOAFIN LEFT JOIN "
    "IMOVELVALORES IV ON I.CODIGOESCRIT = IV.CODIGOESCRIT AND I.CODIGOIMOVEL = "
    "IV.CODIGOIMOVEL LEFT JOIN IMOVELBAIXA IB ON I.CODIGOESCRIT = IB.CODIGOESCRIT "
    "AND I.CODIGOIMOVEL = IB.CODIGOIMOVEL WHERE I.CODIGOESCRIT = :PCODIGOESCRIT "
    "AND(((IP.RESPONSAVEL = '1') AND (IP.TIPOVINCULO = '1')) OR ((IP.RESPONSAVEL "
    "IS NULL) AND (IP.TIPOVINCULO IS NULL))) ";

// The columns a detail line prints.
NRW_FIELD_MAP(TMapLinha, CODIGOIMOVEL, TIPOIMOVEL, CODIGOPESSOAFIN, NOME, VLRVENDA, VLRLOCACAO,
              QUANTIDADEPROP, ENDERECO);

// The tests show 250000.5 printing as "250.000,50".
const char* const kFormatoValor = "##,###,##0.00";

// Money columns read as currency amounts; a null reads as zero.
double ValorMonetario(vcl::TField& field) { return field.AsCurrency().ToDouble(); }

// Plural only above 1, so 1 gives "1 Imóvel" and 2 gives "2 Imóveis".
std::string TituloQuantidade(int quantidade) {
  return vcl::IntToStr(quantidade) + (quantidade > 1 ? " Imóveis" : " Imóvel");
}

}  // namespace

std::string TPropertyListReport::Versao() { return "[versao: 1.1.85.0]"; }

void TPropertyListReport::caregarDados() {
  auto& params = Report()->GetParams();
  // A value of only blanks counts as empty, so its bound is not applied.
  auto preenchido = [&](const char* name) { return !vcl::Trim(params.GetValues(name)).empty(); };
  // Converts the parameter to SQL literal text of the given type and inlines it. A value that does
  // not convert, such as "muito" or "31/02/2024", raises with that value in the message.
  auto literal = [&](const char* name, vcl::TFieldType type) {
    return dataworks::ValorParaSQL(vcl::Variant(RepParam(name)), type);
  };
  using vcl::TFieldType;

  std::string sql = kSqlImoveis;
  // The tests show that a blank selection adds nothing and that text such as "1; DROP TABLE
  // IMOVEL" raises "Seleção inválida".
  dataworks::AcrescentarFiltroIntervalo(sql, "I.CODIGOIMOVEL", params.GetValues("pCodigoImovel"));
  dataworks::AcrescentarFiltroIntervalo(sql, "I.CODIGOEMPREEND",
                                         params.GetValues("pCodigoEmpreend"));
  dataworks::AcrescentarFiltroIntervalo(sql, "TI.TIPOIMOVEL", params.GetValues("pTipoImoveis"));
  dataworks::AcrescentarFiltroIntervalo(sql, "I.NEGOCIACAO", params.GetValues("pNegociacao"));
  // Both value bounds are inclusive: a lower 40000 and upper "50000,00" still keep a sale value of
  // 50000.
  if (preenchido("pVlrvenda"))
    sql += " AND IV.VLRVENDA >= " + literal("pVlrvenda", TFieldType::ftFloat);
  if (preenchido("pVlrvenda_1"))
    sql += " AND IV.VLRVENDA <= " + literal("pVlrvenda_1", TFieldType::ftFloat);
  if (preenchido("pVlrlocacao"))
    sql += " AND IV.VLRLOCACAO >= " + literal("pVlrlocacao", TFieldType::ftFloat);
  if (preenchido("pVlrlocacao_1"))
    sql += " AND IV.VLRLOCACAO <= " + literal("pVlrlocacao_1", TFieldType::ftFloat);
  dataworks::AcrescentarFiltroIntervalo(sql, "I.BAIXADO", params.GetValues("pBaixado"));
  // IMOVELBAIXA is left joined, so a property with no write-off row has a null date and any date
  // bound drops it.
  if (preenchido("pDatabaixa"))
    sql += " AND IB.DATABAIXA >= " + literal("pDatabaixa", TFieldType::ftDate);
  if (preenchido("pDatabaixa_1"))
    sql += " AND IB.DATABAIXA <= " + literal("pDatabaixa_1", TFieldType::ftDate);
  // Type first, so the rows of one type are contiguous, which the group totals rely on.
  sql += " ORDER BY TI.TIPOIMOVEL, I.CODIGOIMOVEL";

  // Only :PCODIGOESCRIT is bound; every other filter is already inlined into the text.
  const int64_t codigo_escrit = frame::InteiroOuPadrao(RepParam("pCodigoEscrit"), 0);
  FCDS = dataworks::ExecutarSQL(sql, {codigo_escrit}, true, false, -1, "", nullptr, true);
}

void TPropertyListReport::ordenar() {
  const std::string texto = RepParam("pOrdenar");
  // A blank pOrdenar leaves the query order. Otherwise Inteiro raises on any non-integer, " 3"
  // included. Every ordering starts with TIPOIMOVEL so groups stay contiguous, and the tests show
  // that 9, beyond the list, keeps the query order.
  if (vcl::Trim(texto).empty()) return;
  // 0 keeps the query's order.
  frame::OrdenarPor(*FCDS, frame::Inteiro(texto),
                    {nullptr, "TIPOIMOVEL;CODIGOPESSOAFIN", "TIPOIMOVEL;NOME;CODIGOPESSOAFIN",
                     "TIPOIMOVEL;CODIGOIMOVEL;CODIGOPESSOAFIN", "TIPOIMOVEL;ENDERECO;",
                     "TIPOIMOVEL;REF", "TIPOIMOVEL;DTCADASTRO"});
}

void TPropertyListReport::imprimirD0() {
  const char* legenda = nullptr;
  switch (FCDS->FieldByName("TIPOIMOVEL").AsInteger()) {
    case 0: legenda = "Casa e Sobrado"; break;
    case 1: legenda = "Apartamento"; break;
    case 2: legenda = "Comercial/Industrial"; break;
    case 3: legenda = "Terreno"; break;
    case 4: legenda = "Rural"; break;
    default: break;  // an unknown code keeps the previous group's caption
  }
  // With no caption, the section prints the previous group's text again.
  if (legenda) Report()->GetParams().SetValues("pTipoimovel", legenda);
  Report()->RepPrintSection(8);
}

void TPropertyListReport::DoAfterSection(vcl::TObject*, int Section) {
  // Acts only after section 1 and only while FCabecalho is set.
  if (Section == 1 && FCabecalho) FCabecalho->ImpressaoCabecalho();
}

void TPropertyListReport::ImprimirTotalTipo(Totais& totais) {
  auto& params = Report()->GetParams();
  // The caption comes back from what imprimirD0 set as pTipoimovel.
  const std::string legenda = params.GetValues("pTipoImovel");
  // A group of two type-0 lines gives "Total Casa e Sobrado (2 Imóveis) :".
  params.SetValues("pTotalTitulo_",
                   "Total " + legenda + " (" + TituloQuantidade(totais.quantidade_grupo) + ") :");
  params.SetValues("pTotalVlrVenda_", vcl::FormatFloat(kFormatoValor, totais.venda_grupo));
  params.SetValues("pTotalVlrLocacao_", vcl::FormatFloat(kFormatoValor, totais.locacao_grupo));
  Report()->RepPrintSection(11);
  // Records the caption and count before the reset; ImprimirTotalGeral lists these entries in the
  // summary.
  totais.por_tipo.push_back({params.GetValues("pTipoImovel"), totais.quantidade_grupo});
  // Only the group sums are reset; the overall sums keep growing.
  totais.venda_grupo = 0;
  totais.locacao_grupo = 0;
  totais.quantidade_grupo = 0;
}

void TPropertyListReport::ImprimirTotalGeral(Totais& totais) {
  auto& params = Report()->GetParams();
  // Section 12 prints before the grand total values are set.
  Report()->RepPrintSection(12);
  params.SetValues("pTotalTitulo_",
                   "Total Geral  (" + TituloQuantidade(totais.quantidade_total) + ") :");
  params.SetValues("pTotalVlrVenda_", vcl::FormatFloat(kFormatoValor, totais.venda_total));
  params.SetValues("pTotalVlrLocacao_", vcl::FormatFloat(kFormatoValor, totais.locacao_total));
  Report()->RepPrintSection(11);

  const std::string sim = typeworks::THelperEnumStr::TDicSimNao(typeworks::TDicSimNao::dsnSim);
  // The summary prints only when the text equals the yes string exactly; the tests show that "sim"
  // and "1" do not qualify.
  if (RepParam("pTotalizarTipoImovel") != sim || totais.por_tipo.empty()) return;
  Report()->RepPrintSection(12);
  params.SetValues("pTotalTitulo_", "Quantidade Total por Tipo de Imóvel:");
  // Cleared so the summary heading line prints no sums.
  params.SetValues("pTotalVlrVenda_", "");
  params.SetValues("pTotalVlrLocacao_", "");
  Report()->RepPrintSection(11);
  for (const auto& tipo : totais.por_tipo) {
    params.SetValues("pTotalTitulo_", "    " + tipo.TipoImovel);
    // Each type's count goes in the rent column, and the sale column stays blank.
    params.SetValues("pTotalVlrLocacao_", vcl::IntToStr(tipo.Quantidade));
    params.SetValues("pTotalVlrVenda_", "");
    Report()->RepPrintSection(11);
  }
}

void TPropertyListReport::ImprimirInterno() {
  // The guard is set up before loading, so the dataset is let go even when loading or ordering
  // raises.
  dataworks::LiberarAoSair liberar(FCDS);
  caregarDados();
  if (FCDS->IsEmpty()) return;
  auto& params = Report()->GetParams();

  properties::ImprimirNomeEmpresa(*this);
  Totais totais;
  // The row count is taken before ordering; it is the total shown in each progress step.
  const int total_registros = FCDS->RecordCount();
  // Starts empty, so a first row whose type text is not empty always prints a header.
  std::string tipo_anterior;
  // Runs after the office name is set, yet an ordering error still raises before any section
  // prints.
  ordenar();
  FCDS->First();

  // The loop reads these same fields after each Next, so they give the current row's values.
  const TMapLinha& linha = *PegarMapa<TMapLinha>(FCDS.get());
  vcl::TField& tipo_imovel = *linha.TIPOIMOVEL;

  int progresso = 0;
  while (!FCDS->Eof()) {
    // Each row is one owner line, so a property with two responsible owners adds its values and
    // its count twice.
    const double venda = ValorMonetario(*linha.VLRVENDA);
    const double locacao = ValorMonetario(*linha.VLRLOCACAO);
    ++totais.quantidade_grupo;
    ++totais.quantidade_total;
    totais.venda_grupo += venda;
    totais.venda_total += venda;
    totais.locacao_grupo += locacao;
    totais.locacao_total += locacao;

    if (tipo_anterior != tipo_imovel.AsString()) imprimirD0();

    params.SetValues("pImovel", vcl::FormatFloat("00000", linha.CODIGOIMOVEL->AsFloat()) + " - " +
                                    linha.ENDERECO->AsString());
    // The owner marker is "(*)" or empty after a blank, so a line for a single owner ends with a
    // space ("00010 - ANA ").
    params.SetValues("pProprietario", vcl::FormatFloat("00000", linha.CODIGOPESSOAFIN->AsFloat()) +
                                          " - " + linha.NOME->AsString() + " " +
                                          linha.QUANTIDADEPROP->AsString());
    params.SetValues("pVlrVenda_", vcl::FormatFloat(kFormatoValor, venda));
    params.SetValues("pVlrLocacao_", vcl::FormatFloat(kFormatoValor, locacao));
    Report()->RepPrintSection(9);

    // Kept for comparison with the type of the next row.
    tipo_anterior = tipo_imovel.AsString();
    Report()->CSLShowProgress(++progresso, total_registros);

    FCDS->Next();
    // At the end the type is not read again: the end of the rows closes the
    // last group by itself.
    const bool fim = FCDS->Eof();
    // The group total runs before the next row's header, so it still uses the caption of the group
    // just ended.
    if (fim || tipo_imovel.AsString() != tipo_anterior) {
      ImprimirTotalTipo(totais);
      // The grand total follows only the last group's section 10.
      Report()->RepPrintSection(10);
      if (fim) ImprimirTotalGeral(totais);
    }
  }
}
