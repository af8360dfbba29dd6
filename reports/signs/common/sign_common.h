// What the sign stock and the sign ledger share: the office's signs with their
// type, the columns of a sign movement, the "has a movement" subquery that
// narrows the signs, the range of one sign on a movement dataset and the text
// that describes a sign.
#pragma once

#include <string>

#include "frame/field_map.h"
#include "host/dataworks/client_dataset.h"
#include "host/vcl/variant.h"

namespace signs {

// A row of the sign query (kSQLPlacasDoEscritorio).
NRW_FIELD_MAP(TMapPlaca, CODIGOESCRIT, CODIGOPLACA, REFERENCIA, NUMEROSERIE, CODIGOTIPOPLACA,
              COMPRIMENTO, ALTURA, SALDOATUAL, SALDOTOTAL, DESCRICAO);

// The office's signs joined to their type, up to "where PLA.CODIGOESCRIT =
// :pCodigoEscrit " (one trailing blank); the caller adds its conditions and
// its order.
extern const char kSQLPlacasDoEscritorio[];

// The movement columns both reports read, from "select" up to
// PLM.OBSERVACAO; the caller goes on with more columns or with "from".
extern const char kSQLColunasMovimento[];

// Appends the selection on the sign code (pCodigoPlaca's text, may be
// empty) and the order of kSQLPlacasDoEscritorio.
void FecharSQLPlacas(std::string& sql, const std::string& filtro_placa);

// Appends " and EXISTS (select a movement of the same office and sign", still
// open: the caller adds its conditions on PLM and the closing parenthesis.
void AbrirExisteMovimento(std::string& sql);

// CODIGOESCRIT and CODIGOPLACA of the current sign row.
vcl::VariantArray ChavePlaca(TMapPlaca& placa);

// Narrows `ds`, indexed on CODIGOESCRIT;CODIGOPLACA, to the rows of one sign.
void FiltrarPlaca(dataworks::TnClientDataSet& ds, const vcl::VariantArray& chave);

// "REF | TYPE | 1,20 x 2,00": the reference (with its " | " only when it is
// not null), the type's description, height and length.
std::string DescreverPlaca(TMapPlaca& placa);

}  // namespace signs
