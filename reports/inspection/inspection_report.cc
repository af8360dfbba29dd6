/*
 * Prints the inspection terms: the parameters are read and the selection texts checked, then the
 * office row is loaded and its heading set, then the inspections are loaded, and each row fills
 * the parameters of sections 8, 9 and 10 before they print. The parameters kept in the F fields
 * feed every query, whose values are passed in the order of their placeholders. The order of the
 * two per-row calls gives the order of sections 8 and 9, then 10.
 */
#include "reports/inspection/inspection_report.h"

#include "frame/integer_text.h"
#include "frame/nrw_base_dll_reg.h"
#include "frame/office_heading.h"
#include "host/toolworks/toolworks.h"
#include "host/vcl/convert.h"
#include "host/vcl/strings.h"
#include "reports/inspection/description_text.h"

using dataworks::ExecutarSQL;
using dataworks::ValorParaSQL;

namespace {

// The inspection kind of an addendum; it picks the title and the way the contract and the tenant
// are found.
constexpr int kAdendo = 3;

// A date parameter; a text that is not a date (the empty text included)
// becomes day 0, 30 December 1899.
vcl::TDateTime DataOuZero(const std::string& text) {
  vcl::TDateTime value = 0;
  return vcl::TryStrToDate(text, value) ? value : 0;
}

// At least four digits: 7 gives 0007, a null contract prints 0000 (as the tests show), and a
// longer number keeps all its digits.
std::string Codigo(const vcl::TField* field) {
  return vcl::FormatFloat("0000", field->AsInteger());
}

}  // namespace

std::string TInspectionReport::Versao() { return "[versao: 1.1.90.0]"; }

std::string TInspectionReport::TipoVistoriaTexto(int tipo) {
  switch (tipo) {
    case 0: return "Entrada";
    case 1: return "Saída";
    case 2: return "Imobiliária";
    case 3: return "Adendo";
    default: return "";
  }
}

void TInspectionReport::ImprimirInterno() {
  dataworks::LiberarAoSair liberar(FCdsEmpresa, FCdsVistoria);
  CarregarParametros();
  CarregarEmpresa();
  // Without an office row nothing is set or printed, not even the heading.
  if (FCdsEmpresa->IsEmpty()) return;
  imprimirNomeEmpresa();
  CarregarVistorias();
  // The description buffers start empty, so the first inspection cannot inherit a description.
  FLista.clear();
  FStream.clear();

  // The total is taken once and i counts from 1, so three rows show 1/3, 2/3 and 3/3.
  int total = FCdsVistoria->RecordCount();
  FCdsVistoria->First();
  int i = 0;
  while (!FCdsVistoria->Eof()) {
    ++i;
    Report()->CSLShowProgress(i, total);
    ImprimirVistoria();
    ImprimirLocadorLocatario();
    // The page end falls only between inspections: with three rows it follows rows 1 and 2, not 3.
    if (FCdsVistoria->RecNo() < FCdsVistoria->RecordCount()) RepEndOfPage(true);
    FCdsVistoria->Next();
  }
}

void TInspectionReport::CarregarParametros() {
  // A non-integer office code becomes 0, and the selection texts are kept as typed for the query.
  FCodigoEscrit = frame::InteiroOuPadrao(RepParam("pCodigoEscrit"), 0);
  FDataInicial = DataOuZero(RepParam("pDataInicial"));
  FDataFinal = DataOuZero(RepParam("pDataFinal"));
  FCodigoImovel = RepParam("pCodigoImovel");
  FCodigoVistoria = RepParam("pCodigoVistoria");
  // A malformed selection text is refused here, before anything is read or
  // printed (the office heading would otherwise be set first).
  dataworks::FilterInterval("VIS.CODIGOIMOVEL", FCodigoImovel,
                            dataworks::TnpqTypeInclusionExV::tieIncluir, true, 0);
  dataworks::FilterInterval("VIS.CODIGOVISTORIA", FCodigoVistoria,
                            dataworks::TnpqTypeInclusionExV::tieIncluir, true, 0);
}

// The office's financial person with the municipality of its default address (PADRAO 1); the inner
// join drops an office without a person, and the left joins keep the row, with a null
// municipality, when there is no address.
std::string TInspectionReport::SQLEmpresa() const {
  return std::string(
             " select   PES.CODIGOPESSOAFIN,   PES.NOME,   PES.INSCFEDERAL,   MUN.NOMEMUNIC "
             " from ESCRITORIO  EMP "
             " join PessoaFinanceiro PES on PES.CODIGOPESSOAFIN = EMP.CODIGOESCRIT "
             " left join PESSOAENDERECO PEE on PEE.CODIGOPESSOAFIN = PES.CODIGOPESSOAFIN"
             " and PEE.PADRAO = ") +
         "1" +
         " left join ENDERECO ENR on ENR.CODIGOENDERECO = PEE.CODIGOENDERECO " +
         " left join MUNICIPIO MUN on MUN.CODIGOMUNICIPIO = ENR.CODIGOMUNICIPIO " +
         " where EMP.CODIGOESCRIT = :pCodigoEscrit";
}

void TInspectionReport::CarregarEmpresa() {
  FCdsEmpresa = ExecutarSQL(SQLEmpresa(), {int64_t{FCodigoEscrit}}, true, false, -1, "",
                            nullptr, true);
}

std::string TInspectionReport::SQLVistoria() const {
  // For an addendum the contract comes from an inspection of kind 0 to 2 of the same office and
  // property, whatever its request date; other kinds keep their own contract. LOC.NOME is always
  // the party of the inspection's own contract.
  std::string sql =
      "select   VIS.CODIGOESCRIT,   VIS.CODIGOIMOVEL,   VIS.CODIGOVISTORIA, "
      "  VIS.CODIGOVISTORIAADENDO,   VIS.TIPOVISTORIA,   case when VIS.TIPOVISTORIA = " +
      ValorParaSQL(int64_t{kAdendo}) + " then " +
      "    (select " +
      "      first 1 IMV.CODIGOCONTRATO " +
      "    from IMOVELVISTORIA IMV " +
      "    where IMV.CODIGOESCRIT = VIS.CODIGOESCRIT " +
      "      and IMV.CODIGOIMOVEL = VIS.CODIGOIMOVEL " +
      "      and IMV.TIPOVISTORIA between " + ValorParaSQL(int64_t{0}) + " and " +
      ValorParaSQL(int64_t{2}) + ") " +
      "  else " +
      "    VIS.CODIGOCONTRATO " +
      "  end CODIGOCONTRATO,  ";
  sql +=
      "  VIS.DATASOLICITACAO, "
      "  VIS.DATAVISTORIA, "
      "  VIS.DESCRICAO, "
      "  VIS.CODIGOUSUARIO, "
      "  USU.NOMEUSUARIO, "
      "  LOC.NOME, ";
  // Each piece is coalesced to empty but every separator stays, so a property without address
  // prints only separators, as in "Casa -  ,    -   -  - ".
  sql +=
      "  coalesce(TPI.DSTPIMOVEL, '') || ' - ' || "
      "  coalesce(TPL.DSTIPOLOGRADORO, '') || ' ' || "
      "  coalesce(VED.NOMELOGRADORO, '') || ', ' || "
      "  coalesce(IMO.NRENDERECO, '') || ' ' || "
      "  coalesce(VED.COMPLEMENTO, '') || ' ' || "
      "  coalesce(IMO.COMPLEMENTO, '') || ' - ' || "
      "  coalesce(VED.NOMEBAIRRO, '') || ' ' || "
      "  coalesce(VED.NOMEMUNICIPIO, '') || ' - ' || "
      "  coalesce(VED.SIGLAESTADO, '') || ' - ' || "
      "  coalesce(EPR.NOMEEMPRE, '') as DSIMOVEL ";
  sql +=
      "from IMOVELVISTORIA VIS "
      "left join CONTRATO CTR on CTR.CODIGOESCRIT = VIS.CODIGOESCRIT and "
      "CTR.CODIGOCONTRATO = VIS.CODIGOCONTRATO "
      "left join PessoaFinanceiro LOC on LOC.CODIGOPESSOAFIN = CTR.CODIGOPESSOAFIN "
      "left join USUARIO USU on USU.CODIGOUSUARIO = VIS.CODIGOUSUARIO "
      "left join IMOVEL IMO on IMO.CODIGOESCRIT = VIS.CODIGOESCRIT and "
      "IMO.CODIGOIMOVEL = VIS.CODIGOIMOVEL "
      "left outer join EMPREENDIMENTO EPR on EPR.CODIGOESCRIT = VIS.CODIGOESCRIT and "
      "EPR.CODIGOEMPREEND = IMO.CODIGOEMPREEND "
      "left outer join ENDERECO ERD on ERD.CODIGOENDERECO = IMO.CODIGOENDERECO "
      "left outer join VENDERECO VED on VED.CODIGOENDERECO = ERD.CODIGOENDERECO "
      "left outer join TPIMOVEL TPI on TPI.CODIGOTPIMOVEL = IMO.CODIGOTPIMOVEL "
      "left outer join TIPOLOGRADORO TPL on TPL.CODIGOTIPOLOGRADORO = "
      "ERD.CODIGOTIPOLOGRADORO ";
  sql +=
      "where VIS.CODIGOESCRIT = :pCodigoEmperesa "
      "  and VIS.DATASOLICITACAO between :pDataInicial and :pDataFinal ";
  // A blank selection text adds nothing; the fragments land after the date condition and before
  // the order by.
  dataworks::AcrescentarFiltroIntervalo(sql, "VIS.CODIGOIMOVEL", FCodigoImovel);
  dataworks::AcrescentarFiltroIntervalo(sql, "VIS.CODIGOVISTORIA", FCodigoVistoria);
  // Rows come by property and then inspection, which is the order the pages print in.
  sql += "order by VIS.CODIGOESCRIT, VIS.CODIGOIMOVEL, VIS.CODIGOVISTORIA";
  return sql;
}

void TInspectionReport::CarregarVistorias() {
  // Values follow the placeholder order: office, first date, last date.
  FCdsVistoria = ExecutarSQL(SQLVistoria(),
                             {int64_t{FCodigoEscrit}, vcl::DateTimeValue{FDataInicial},
                              vcl::DateTimeValue{FDataFinal}},
                             true, false, -1, "", nullptr, true);
}

// The contract party of one inspection named by office, property and inspection code;
// ImprimirLocadorLocatario passes the code of the inspection an addendum amends.
std::string TInspectionReport::SQLLocatarioAdendo() const {
  return "select   PES.NOME from IMOVELVISTORIA VIS left join CONTRATO CTR on "
         "CTR.CODIGOESCRIT = VIS.CODIGOESCRIT and CTR.CODIGOCONTRATO = VIS.CODIGOCONTRATO "
         "left join PessoaFinanceiro PES on PES.CODIGOPESSOAFIN = CTR.CODIGOPESSOAFIN "
         "where VIS.CODIGOESCRIT  = :pCodigoEmperesa   and VIS.CODIGOIMOVEL   = "
         ":pCodigoImovel   and VIS.CODIGOVISTORIA = :pCodigoVistoria";
}

// The property's person flagged responsible (RESPONSAVEL = 1); a property may have none, and then
// the name is empty.
std::string TInspectionReport::SQLResponsavelImovel() const {
  return "SELECT PS.NOME FROM IMOVELPESSOA IP INNER join PessoaFinanceiro PS ON "
         "PS.CODIGOPESSOAFIN = IP.CODIGOPESSOAFIN WHERE IP.CODIGOESCRIT = :pCodigoEscrit "
         "AND IP.CODIGOIMOVEL = :pCodigoImovel AND IP.RESPONSAVEL = 1";
}

void TInspectionReport::imprimirNomeEmpresa() {
  frame::ImprimirCabecalhoEscritorio<TEmpMap>(Report()->GetParams(), *FCdsEmpresa);
}

void TInspectionReport::ImprimirVistoria() {
  auto* vis = PegarMapa<TVisMap>(FCdsVistoria.get());
  auto& params = Report()->GetParams();
  // Every parameter of section 8 is set from the current row before it prints; an unknown kind
  // gets the plain title and an empty word.
  int tipo = vis->TIPOVISTORIA->AsInteger();

  params.SetValues("pTipoDocumento", tipo == kAdendo ? "ADENDO DE VISTORIA" : "TERMO DE VISTORIA");
  // Example: code 10 and its description give "0010 Apartamento - Rua das Flores, ...".
  params.SetValues("pImovel", Codigo(vis->CODIGOIMOVEL) + " " +
                                  toolworks::Capitalize(vis->DSIMOVEL->AsString()));
  params.SetValues("pContrato", Codigo(vis->CODIGOCONTRATO));
  params.SetValues("pTipoVistoria", TipoVistoriaTexto(tipo));
  params.SetValues("pVistoriador",
                   Codigo(vis->CODIGOUSUARIO) + " " + vis->NOMEUSUARIO->AsString());
  params.SetValues("pDataSolicitacao", vis->DATASOLICITACAO->AsString());
  params.SetValues("pDataVistoria", vis->DATAVISTORIA->AsString());

  // The stored rich text, decoded and reduced to plain lines.
  const vcl::TField& descricao = FCdsVistoria->FieldByName("DESCRICAO");
  // A null field keeps the empty buffer, which decodes to an empty caption.
  if (!descricao.IsNull()) FStream = descricao.AsString();
  // The bytes are decoded by their mark and split into lines, rejoined with CRLF for the rich-text
  // conversion, then split and joined once more so that each line of the caption ends in CRLF.
  FLista = inspection::DividirLinhas(inspection::DecodificarTexto(FStream));
  FLista = inspection::DividirLinhas(toolworks::RTFToTXT(inspection::JuntarLinhas(FLista)));
  // The caption is in place before sections 8 and 9 print.
  Report()->SetDelphiObjCaption("pDadosVistoria", inspection::JuntarLinhas(FLista));

  RepPrintSection(8);
  RepPrintSection(9);

  // Without this clearing, a null description on the next row would print this one's text.
  FLista.clear();
  FStream.clear();
}

std::string TInspectionReport::PrimeiroNome(const std::string& sql,
                                            const vcl::VariantArray& values) {
  // cds is declared before the guard so the guard holds it; it is filled afterwards and released
  // on return and on an error alike.
  std::unique_ptr<dataworks::TnClientDataSet> cds;
  dataworks::LiberarAoSair liberar(cds);
  cds = ExecutarSQL(sql, values, true, false, -1, "", nullptr, true);
  return cds->IsEmpty() ? "" : cds->FieldByName("NOME").AsString();
}

void TInspectionReport::ImprimirLocadorLocatario() {
  auto* emp = PegarMapa<TEmpMap>(FCdsEmpresa.get());
  auto* vis = PegarMapa<TVisMap>(FCdsVistoria.get());
  auto& params = Report()->GetParams();

  vcl::TDateTime data = vis->DATAVISTORIA->AsDateTime();
  // The day without padding, the month's name and the year: 5 March 2021 in São Paulo gives "São
  // Paulo, 5 de março de 2021"; a null date reads as day zero, "30 de dezembro de 1899".
  params.SetValues("pLocalData", toolworks::Capitalize(emp->NOMEMUNIC->AsString()) + ", " +
                                     vcl::IntToStr(vcl::DayOf(data)) + " de " +
                                     vcl::FormatDateTime("mmmm", data) + " de " +
                                     vcl::IntToStr(vcl::YearOf(data)));
  params.SetValues("pLocador", emp->NOME->AsString());

  int64_t imovel = vis->CODIGOIMOVEL->AsLargeInt();
  // For an addendum the tenant is the party of the amended inspection's contract, found through
  // CODIGOVISTORIAADENDO, and the addendum's own contract is ignored; other kinds use the party of
  // their own contract.
  if (vis->TIPOVISTORIA->AsInteger() == kAdendo) {
    params.SetValues("pLocatario",
                     PrimeiroNome(SQLLocatarioAdendo(),
                                  {int64_t{FCodigoEscrit}, imovel,
                                   vis->CODIGOVISTORIAADENDO->AsLargeInt()}));
  } else {
    params.SetValues("pLocatario", vis->NOME->AsString());
  }
  // A blank or all-space tenant, from a missing contract, party or amended inspection, falls back
  // to the responsible person; with none, it stays empty.
  if (vcl::Trim(params.GetValues("pLocatario")).empty()) {
    params.SetValues("pLocatario",
                     PrimeiroNome(SQLResponsavelImovel(), {int64_t{FCodigoEscrit}, imovel}));
  }

  RepPrintSection(10);
}

NRW_REGISTER_REPORT(TInspectionReport);
