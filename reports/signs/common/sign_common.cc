/*
 * Builds the SQL pieces and row helpers the sign reports share: the office's signs joined to their
 * type, the movement column list, the sign-code filter with the final order, and the start of an
 * EXISTS on movements. ChavePlaca feeds FiltrarPlaca, which narrows a dataset indexed on
 * CODIGOESCRIT;CODIGOPLACA to one sign.
 */
#include "reports/signs/common/sign_common.h"

#include "host/dataworks/sql.h"
#include "host/vcl/convert.h"

namespace signs {

const char kSQLPlacasDoEscritorio[] =
    "select   PLA.CODIGOESCRIT,   PLA.CODIGOPLACA,   PLA.REFERENCIA,   PLA.NUMEROSERIE,   "
    "PLA.CODIGOTIPOPLACA,   PLA.COMPRIMENTO,   PLA.ALTURA,   PLA.SALDOATUAL,   "
    "PLA.SALDOTOTAL,   TIP.DESCRICAO from PLACA PLA inner join TIPOPLACA TIP on "
    "TIP.CODIGOTIPOPLACA = PLA.CODIGOTIPOPLACA where PLA.CODIGOESCRIT = :pCodigoEscrit ";

const char kSQLColunasMovimento[] =
    "select   PLM.CODIGOESCRIT,   PLM.CODIGOMOVIMENTO,   PLM.TIPOMOVIMENTO,   "
    "PLM.DATAMOVIMENTO,   PLM.CODIGOPLACA,   PLM.CODIGOIMOVEL,   PLM.QUANTIDADE,   "
    "PLM.CODIGOPESSOAFIN,   PLM.VALORUNITARIO,   PLM.OBSERVACAO";

void FecharSQLPlacas(std::string& sql, const std::string& filtro_placa) {
  // The sign filter goes after the caller's own conditions and right before the order by, so this
  // call has to be the last one that adds to the statement.
  dataworks::AcrescentarFiltroIntervalo(sql, "PLA.CODIGOPLACA", filtro_placa, 3, -1);
  sql += "order by PLA.CODIGOESCRIT, PLA.CODIGOPLACA ";
}

void AbrirExisteMovimento(std::string& sql) {
  sql += " and EXISTS ";
  sql += " (SELECT ";
  sql += "   PLM.CODIGOPLACA ";
  sql += "  FROM PLACAMOVIMENTO PLM ";
  sql += " WHERE PLM.CODIGOESCRIT = PLA.CODIGOESCRIT ";
  sql += "   and PLM.CODIGOPLACA = PLA.CODIGOPLACA ";
}

vcl::VariantArray ChavePlaca(TMapPlaca& placa) {
  return {placa.CODIGOESCRIT->AsLargeInt(), placa.CODIGOPLACA->AsLargeInt()};
}

void FiltrarPlaca(dataworks::TnClientDataSet& ds, const vcl::VariantArray& chave) {
  // CancelRange drops the previous sign's range first, so each call narrows from the whole
  // dataset.
  ds.CancelRange();
  ds.SetRange(chave, chave);
}

std::string DescreverPlaca(TMapPlaca& placa) {
  // With a null reference the text starts at the type, as in "Aluguel | 1,00 x 1,50" for sign 2 in
  // the tests.
  return placa.REFERENCIA->AsString() + (placa.REFERENCIA->IsNull() ? "" : " | ") +
         placa.DESCRICAO->AsString() + " | " +
         vcl::FormatFloat("#,##0.00", placa.ALTURA->AsFloat()) + " x " +
         vcl::FormatFloat("#,##0.00", placa.COMPRIMENTO->AsFloat());
}

}  // namespace signs
