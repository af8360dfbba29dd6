// The office heading that the sign, key and inspection reports set before
// their sections: pNomeEmpresa is the office's code in four digits, a blank
// and its name; pInscrFederal is "CNPJ: " followed by its tax number.
//
// The sign reports and the key movement ledger read the office from one
// query (CODIGOPESSOAFIN, NOME and INSCFEDERAL of the office's own person
// row) and print the heading from its first row:
//
//   FCdsEmpresa = frame::CarregarEmpresa(FCodigoEscrit);
//   ...
//   frame::ImprimirCabecalhoEscritorio(Report()->GetParams(), *FCdsEmpresa);
//
// The inspection report runs a query of its own (it also needs the office's
// municipality) and prints the same two values through its own map class
// (ImprimirCabecalhoEscritorio<Map>).
#pragma once

#include <memory>
#include <string>

#include "frame/field_map.h"
#include "host/dataworks/client_dataset.h"

namespace printworks {
class TnpqPowerParam;
}

namespace frame {

// The office query; its one parameter is the office code.
std::string SQLEmpresaCabecalho();

// Runs SQLEmpresaCabecalho for office `codigo_escrit` (an integer value).
std::unique_ptr<dataworks::TnClientDataSet> CarregarEmpresa(int codigo_escrit);

void DefinirCabecalhoEscritorio(printworks::TnpqPowerParam& params, int codigo,
                                const std::string& nome, const std::string& inscricao);

// Sets the heading from the first row of `empresa`, read through the map
// class `Map` (members CODIGOPESSOAFIN, NOME and INSCFEDERAL at least).
template <class Map>
void ImprimirCabecalhoEscritorio(printworks::TnpqPowerParam& params,
                                 dataworks::TnClientDataSet& empresa) {
  auto* emp = PegarMapa<Map>(&empresa);
  empresa.First();
  DefinirCabecalhoEscritorio(params, emp->CODIGOPESSOAFIN->AsInteger(), emp->NOME->AsString(),
                             emp->INSCFEDERAL->AsString());
}

// The columns of SQLEmpresaCabecalho.
NRW_FIELD_MAP(TMapEmpresaCabecalho, CODIGOPESSOAFIN, NOME, INSCFEDERAL);

// Sets the heading from the first row of CarregarEmpresa's dataset.
void ImprimirCabecalhoEscritorio(printworks::TnpqPowerParam& params,
                                 dataworks::TnClientDataSet& empresa);

}  // namespace frame
