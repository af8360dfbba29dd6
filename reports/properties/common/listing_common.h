// What the property, insurance and owner listings share: the office name
// look-up for the report heading, and the heading itself. (Their interval filters come from
// dataworks::AcrescentarFiltroIntervalo, the release of their dataset from
// dataworks::LiberarAoSair, their row loops from frame::ImprimirLinhas.)
#pragma once

#include <string>

namespace printworks {
class TnrwBaseDll;
}

namespace properties {

// NOME of the office's own entry in PessoaFinanceiro, the code being the text
// of pCodigoEscrit turned into an integer literal. A null or missing name
// gives the empty text; a code that is not an integer raises the data layer's
// conversion error.
std::string NomeEmpresa(const std::string& codigo_escrit);

// Sets pNomeEmpresa to NomeEmpresa of the report's pCodigoEscrit.
void ImprimirNomeEmpresa(printworks::TnrwBaseDll& report);

}  // namespace properties
