/*
 * Prints the key movement ledger. ImprimirInterno reads the parameters, runs one query over the
 * shared joins, loads the office, prints the office heading and then walks the movements.
 * SQLChaveMovimento filters by office, an inclusive date range and optional property and
 * movement-type selections, and orders rows by property, key and sequence. ImprimirMovimentos
 * relies on that order: it copies each row into FImovel through PreencherImovel and prints a
 * property heading whenever the property code changes.
 */
#include "reports/keys/key_movement/key_movement_report.h"

#include <cstdint>

#include "frame/integer_text.h"
#include "frame/listing_loop.h"
#include "frame/nrw_base_dll_reg.h"
#include "frame/office_heading.h"
#include "host/dataworks/sql.h"
#include "host/vcl/convert.h"
#include "host/vcl/strings.h"
#include "reports/common/property_description.h"
#include "reports/keys/common/key_movement_tables.h"

namespace {

constexpr int kSecaoMovimento = 8;
constexpr int kSecaoImovel = 10;

// The word printed for a movement type; empty for a code that is none of them.
std::string DescrTipo(int tipo) {
  switch (tipo) {
    case 1: return "Saída";
    case 2: return "Retorno";
    case 3: return "Baixa";
    default: return "";
  }
}

std::string Texto(const vcl::TField* field) {
  return field ? field->AsString() : std::string();
}

}  // namespace

std::string TKeyMovementReport::Versao() { return "[versao: 1.0.0.0]"; }

std::vector<int> TKeyMovementReport::CriarListaSectionsParaZebrar() {
  TnrwBaseDll::CriarListaSectionsParaZebrar();
  return {8, 10, 9, 11};
}

void TKeyMovementReport::ImprimirInterno() {
  // Built before anything is loaded, so a throw from parameter parsing or from the query still
  // releases whatever was already fetched; the tests check that no dataset outlives a run, failing
  // runs included.
  dataworks::LiberarAoSair liberar(FCdsChaveMovimento, FCdsEmpresa);
  CarregarParametros();
  caregarDados();
  // An office code with no office row prints nothing at all, not even the heading, even when that
  // office has movements.
  if (FCdsEmpresa->IsEmpty()) return;

  frame::ImprimirCabecalhoEscritorio(Report()->GetParams(), *FCdsEmpresa);
  ImprimirMovimentos();
}

void TKeyMovementReport::CarregarParametros() {
  // A code that is not an integer becomes 0; a date that does not parse, such as day 32, throws
  // and reaches the host.
  FCodigoEscrit = frame::InteiroOuPadrao(RepParam("pCodigoEscrit"), 0);
  FCodigoImovel = vcl::Trim(RepParam("pCodigoImovel"));
  FTipoMovimento = vcl::Trim(RepParam("pTipoMov"));
  FDataInicial = vcl::StrToDate(vcl::Trim(RepParam("pDataInicial")));
  FDataFinal = vcl::StrToDate(vcl::Trim(RepParam("pDataFinal")));
}

// A failed query must not pass for an empty period: the error goes on to the
// host, and ImprimirInterno releases whatever was fetched.
void TKeyMovementReport::caregarDados() {
  // The three values bind in order to :pCODIGOESCRIT, :pDataInicial and :pDataFinal; between
  // includes both ends, so a start later than the end matches no row and only the heading prints.
  FCdsChaveMovimento = dataworks::ExecutarSQL(
      SQLChaveMovimento(), {static_cast<int64_t>(FCodigoEscrit), vcl::DateTimeValue{FDataInicial},
                            vcl::DateTimeValue{FDataFinal}});
  FCdsEmpresa = frame::CarregarEmpresa(FCodigoEscrit);
}

std::string TKeyMovementReport::SQLChaveMovimento() const {
  std::string sql =
      "select   CHM.CODIGOESCRIT,   CHM.CODIGOIMOVEL,   CHM.CODIGOCHAVE,   "
      "CHM.SEQ,   CHM.TIPOMOVIMENTO,   CHM.DATAMOVIMENTO,   "
      "CHM.CODIGOUSUARIO,   CHM.CODIGOPESSOAFIN,   CHM.NOMEPESSOA,   "
      "CHM.OBSERVACAO,   PES.NOME,   USU.NOMEUSUARIOCOMPL,   "
      "VEN.CODIGOENDERECO,   VEN.CODIGOMUNICIPIO,   VEN.ENDERECO1,   "
      "VEN.ENDERECO2,   VEN.CEP,   VEN.COMPLEMENTO,   VEN.DSTIPOLOGRADORO,   "
      "VEN.NOMELOGRADORO,   VEN.CODIGOBAIRRO,   VEN.NOMEBAIRRO,   "
      "VEN.NOMEMUNICIPIO,   VEN.SIGLAESTADO,   IMO.NRENDERECO,   "
      "IMO.COMPLEMENTO COMPLEMENTOIMO,   TPI.DSTPIMOVEL from ";
  sql += keys::kSQLMovimentosComImovel;
  sql +=
      " where CHM.CODIGOESCRIT = "
      ":pCODIGOESCRIT   and CHM.DATAMOVIMENTO between :pDataInicial and "
      ":pDataFinal ";
  // Movements of no property always pass the property selection.
  dataworks::AcrescentarFiltroIntervaloOuNenhum(sql, "CHM.CODIGOIMOVEL", FCodigoImovel);
  // An empty type selection adds no condition; one that does not parse, such as abc, throws while
  // the filter is built.
  if (!vcl::Trim(FTipoMovimento).empty()) {
    const auto incluir = dataworks::TnpqTypeInclusionExV::tieIncluir;
    sql += " and (";
    sql += dataworks::FilterInterval("CHM.TIPOMOVIMENTO", FTipoMovimento, incluir, false, 3, -1);
    sql += ")";
  }
  // ImprimirMovimentos finds a new property only by comparing with the previous row, so this order
  // keeps each property in one block; rows with property code 0 come first.
  sql += "order by CHM.CODIGOIMOVEL, CHM.CODIGOCHAVE, CHM.SEQ ";
  return sql;
}

void TKeyMovementReport::LimparParametros() {
  auto& params = Report()->GetParams();
  // Clears all seven values, R7 included, so the separator line that follows prints empty.
  for (const char* name : {"R1", "R2", "R3", "R4", "R5", "R6", "R7"}) params.SetValues(name, "");
}

void TKeyMovementReport::PreencherImovel() {
  auto* chm = PegarMapa<TMapChm>(FCdsChaveMovimento.get());
  FImovel.CodigoImovel = chm->CODIGOIMOVEL->AsInteger();
  FImovel.CodigoChave = chm->CODIGOCHAVE->AsInteger();
  FImovel.DescrMovimentacao = Texto(chm->OBSERVACAO);
  FImovel.DescrImovel = reports::MontarDescrImovel(*chm, reports::kSeparadoresChaves);
  FImovel.DataMvto = chm->DATAMOVIMENTO->AsDateTime();
  FImovel.TipoMvto = chm->TIPOMOVIMENTO->AsInteger();
  FImovel.CodUsuario = chm->CODIGOUSUARIO->AsInteger();
  FImovel.CodPessoa = chm->CODIGOPESSOAFIN->AsInteger();
  FImovel.NomePessoa = Texto(chm->NOMEPESSOA);
  FImovel.Nome = Texto(chm->NOME);
  FImovel.NomeUsuario = Texto(chm->NOMEUSUARIOCOMPL);
}

// Every line sets all of R1 to R6, so a line of an unknown type or without
// any person shows empty R3 or R4 rather than the previous line's values.
void TKeyMovementReport::ImprimirMovimentos() {
  auto& params = Report()->GetParams();
  // -1 means no row seen yet, so the first property gets its heading without a separator line
  // before it.
  int ultimoImovel = -1;
  frame::ImprimirLinhas(*Report(), *FCdsChaveMovimento, [&] {
    PreencherImovel();

    if (ultimoImovel == -1) {
      ultimoImovel = FImovel.CodigoImovel;
      params.SetValues("R7", FImovel.DescrImovel);
      RepPrintSection(kSecaoImovel);
    } else if (ultimoImovel != FImovel.CodigoImovel) {
      ultimoImovel = FImovel.CodigoImovel;
      LimparParametros();
      params.SetValues("R7", FImovel.DescrImovel);
      // The values were cleared just before, so this section 8 is the blank separator; section 10
      // then heads the new property with the new R7.
      RepPrintSection(kSecaoMovimento);
      RepPrintSection(kSecaoImovel);
    }

    // The name typed on the movement wins; otherwise the registered person's name if a person code
    // is set; otherwise empty. A typed name with person 100 prints the typed name.
    std::string pessoa;
    if (!FImovel.NomePessoa.empty())
      pessoa = FImovel.NomePessoa;
    else if (FImovel.CodPessoa != 0)
      pessoa = FImovel.Nome;
    params.SetValues("R1", vcl::DateToStr(FImovel.DataMvto));
    // Zero-padded to five digits: key 9 prints 00009.
    params.SetValues("R2", vcl::FormatFloat("00000", FImovel.CodigoChave));
    params.SetValues("R3", DescrTipo(FImovel.TipoMvto));
    params.SetValues("R4", pessoa);
    params.SetValues("R5", FImovel.DescrMovimentacao);
    params.SetValues("R6", FImovel.NomeUsuario);
    RepPrintSection(kSecaoMovimento);
  });
}

NRW_REGISTER_REPORT(TKeyMovementReport);
