/*
 * Builds the office heading: one query fetches the office's code, name and tax number by office
 * code, and the heading parameters are set from that dataset's first row through the field map, so
 * CarregarEmpresa runs before the heading is printed.
 */
#include "frame/office_heading.h"

#include <cstdint>

#include "host/dataworks/sql.h"
#include "host/printworks/param.h"
#include "host/vcl/convert.h"

namespace frame {

std::string SQLEmpresaCabecalho() {
  return "select   PES.CODIGOPESSOAFIN,   PES.NOME,   PES.INSCFEDERAL from PessoaFinanceiro "
         "PES join ESCRITORIO  EMP on EMP.CODIGOESCRIT = PES.CODIGOPESSOAFIN  where "
         "PES.CODIGOPESSOAFIN = :pCodigoEscrit  order by PES.CODIGOPESSOAFIN";
}

std::unique_ptr<dataworks::TnClientDataSet> CarregarEmpresa(int codigo_escrit) {
  return dataworks::ExecutarSQL(SQLEmpresaCabecalho(), {static_cast<int64_t>(codigo_escrit)});
}

void DefinirCabecalhoEscritorio(printworks::TnpqPowerParam& params, int codigo,
                                const std::string& nome, const std::string& inscricao) {
  // FormatFloat pads the code to four digits, so office 7 named Centro gives "0007 Centro".
  params.SetValues("pNomeEmpresa", vcl::FormatFloat("0000", codigo) + " " + nome);
  params.SetValues("pInscrFederal", "CNPJ: " + inscricao);
}

void ImprimirCabecalhoEscritorio(printworks::TnpqPowerParam& params,
                                 dataworks::TnClientDataSet& empresa) {
  ImprimirCabecalhoEscritorio<TMapEmpresaCabecalho>(params, empresa);
}

}  // namespace frame
