/*
 * Lists the office's insurance policies whose cover end date lies in the pDataInicial to
 * pDataFinal window, optionally restricted by a property selection. ImprimirInterno calls
 * caregarDados to fill FCDS. On no rows it returns before anything prints; otherwise it prints the
 * office name, re-sorts FCDS with ordenar, and prints one section 8 line per row through
 * imprimirD0. FCDS is the state these methods share. It is held by a LiberarAoSair guard for the
 * whole run, and the tests check that no dataset outlives a run.
 */
#include "reports/properties/property_insurance/property_insurance_report.h"

#include "frame/integer_text.h"
#include "frame/listing_loop.h"
#include "frame/nrw_base_dll_reg.h"
#include "frame/ordering.h"
#include "host/dataworks/sql.h"
#include "host/vcl/convert.h"
#include "host/vcl/datetime.h"
#include "host/vcl/variant.h"
#include "reports/properties/common/listing_common.h"

NRW_REGISTER_REPORT(TPropertyInsuranceReport);

namespace {

// Policies of the office whose cover ends in the window; ends with one blank.
const char* const kSqlSeguros =
    "SELECT ID.CODIGOIMOVEL, ID.CODIGOSEGURADORA, ID.NUMEROAPOLISE, "
    "ID.DTVIGINICIOSEGURO , ID.COBERTURA, ID.DTVIGFINALSEGURO, P.NOME , "
    "COALESCE(E.ENDERECO1, '')||', '|| COALESCE(I.NRENDERECO, '')||' '|| "
    "COALESCE(E.COMPLEMENTO, '')||' '||COALESCE(I.COMPLEMENTO,'')||' - '|| "
    "COALESCE(E.ENDERECO2, '') ENDERECO FROM IMOVEL I JOIN IMOVELDOC ID ON "
    "(I.CODIGOESCRIT = ID.CODIGOESCRIT AND I.CODIGOIMOVEL = ID.CODIGOIMOVEL) LEFT "
    "JOIN VENDERECO E ON (I.CODIGOENDERECO = E.CODIGOENDERECO) join "
    "PessoaFinanceiro P ON (P.CODIGOPESSOAFIN = ID.CODIGOSEGURADORA) WHERE "
    "I.CODIGOESCRIT = :pCodigoEscrit AND ID.DTVIGFINALSEGURO BETWEEN :pDataInicial "
    "AND :pDataFinal ";

}  // namespace

std::string TPropertyInsuranceReport::Versao() { return "[versao: 1.0.0.0]"; }

// The property clause comes first: a refused selection text is the error
// the user sees, even when a date is wrong too.
void TPropertyInsuranceReport::caregarDados() {
  // A local copy takes the appended filter; the query text ends with a blank so the appended
  // clause joins it cleanly.
  std::string sql = kSqlSeguros;
  // The tests show that a blank selection adds no restriction, "1;3" keeps only those properties,
  // and a malformed selection raises "Seleção inválida".
  dataworks::AcrescentarFiltroIntervalo(sql, "I.CODIGOIMOVEL",
                                         Report()->GetParams().GetValues("pCodigoImovel"));

  // A blank, padded (" 1") or non-numeric office code becomes 0, which matches no office, so
  // nothing prints.
  const int64_t codigo_escrit = frame::InteiroOuPadrao(RepParam("pCodigoEscrit"), 0);
  // StrToDate raises for "" and for "31/13/2024" before any query runs; "2/1/2024" is accepted.
  const vcl::TDateTime data_inicial = vcl::StrToDate(RepParam("pDataInicial"));
  const vcl::TDateTime data_final = vcl::StrToDate(RepParam("pDataFinal"));
  // The values bind in the order :pCodigoEscrit, :pDataInicial, :pDataFinal.
  FCDS = dataworks::ExecutarSQL(
      sql, {codigo_escrit, vcl::DateTimeValue{data_inicial}, vcl::DateTimeValue{data_final}}, true,
      false, -1, "", nullptr, true);
}

void TPropertyInsuranceReport::ordenar() {
  // A pOrdenar that is not a plain integer falls back to 0, the insurer code. Each list entry
  // names its sort keys separated by ";", so 1 sorts by name and then by code.
  frame::OrdenarPor(*FCDS, frame::InteiroOuPadrao(RepParam("pOrdenar"), 0),
                    {"CODIGOSEGURADORA", "NOME;CODIGOSEGURADORA", "CODIGOIMOVEL",
                     "ENDERECO;CODIGOIMOVEL"});
}

void TPropertyInsuranceReport::imprimirD0() {
  auto& params = Report()->GetParams();
  // Reads the named column of the current row as text each time it is called.
  auto texto = [&](const char* column) { return FCDS->FieldByName(column).AsString(); };
  // The codes are padded to five digits, so insurer 20 prints as "00020".
  params.SetValues("pImovel",
                   vcl::FormatFloat("00000", FCDS->FieldByName("CODIGOIMOVEL").AsFloat()) +
                       " - " + texto("ENDERECO"));
  params.SetValues("pSeguradora",
                   vcl::FormatFloat("00000", FCDS->FieldByName("CODIGOSEGURADORA").AsFloat()) +
                       " - " + texto("NOME"));
  params.SetValues("pNrApolice", texto("NUMEROAPOLISE"));
  params.SetValues("pDtInicioSeguro", texto("DTVIGINICIOSEGURO"));
  params.SetValues("pDtFinalSeguro", texto("DTVIGFINALSEGURO"));
  params.SetValues("pCobertura", texto("COBERTURA"));
  // Printed only after every value of the line has been set.
  Report()->RepPrintSection(8);
}

void TPropertyInsuranceReport::ImprimirInterno() {
  // The guard is set up before loading, so the dataset is let go even when the selection or a date
  // raises.
  dataworks::LiberarAoSair liberar(FCDS);
  caregarDados();
  // An empty result prints nothing at all, not even the office name.
  if (FCDS->IsEmpty()) return;

  properties::ImprimirNomeEmpresa(*this);
  ordenar();
  // The tests show a "progress n/total" step after each section 8 line.
  frame::ImprimirLinhas(*Report(), *FCDS, [this] { imprimirD0(); });
}
