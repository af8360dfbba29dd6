/*
 * Looks up an office's name in PessoaFinanceiro by its code and puts it in a report's pNomeEmpresa
 * parameter.
 */
#include "reports/properties/common/listing_common.h"

#include "host/dataworks/sql.h"
#include "host/printworks/base_dll.h"
#include "host/printworks/report.h"
#include "host/vcl/variant.h"

namespace properties {

std::string NomeEmpresa(const std::string& codigo_escrit) {
  // The code text becomes an integer literal before it joins the condition.
  const std::string literal =
      dataworks::ValorParaSQL(vcl::Variant(codigo_escrit), vcl::TFieldType::ftInteger);
  return vcl::VarToStr(dataworks::nDMSQLDataSet().PegarValorCampo(
      "PessoaFinanceiro", "NOME", "CODIGOPESSOAFIN = " + literal));
}

void ImprimirNomeEmpresa(printworks::TnrwBaseDll& report) {
  // The office code comes from the report's pCodigoEscrit parameter.
  report.Report()->GetParams().SetValues("pNomeEmpresa",
                                         NomeEmpresa(report.RepParam("pCodigoEscrit")));
}

}  // namespace properties
