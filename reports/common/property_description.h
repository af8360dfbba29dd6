// The property description line of the key reports and the sign movement
// ledger: the property code and its address on one upper-case line, printed
// above a property's keys or beside a sign's movement.
//
//   keys:   00042 APARTAMENTO RUA DAS FLORES, 100 - CENTRO - SÃO PAULO/SP
//   signs:  00042  APARTAMENTO - RUA DAS FLORES, 100 - CENTRO - SÃO PAULO/SP
//
// The two differ only in what follows the code and the property type
// (TSeparadores). A row without a property (code 0 or less) gets the empty
// line. The street address's complement is used; the property's own
// complement is not.
#pragma once

#include <string>

#include "host/vcl/client_dataset.h"

namespace reports {

// The pieces of the line, each as the query returns it (empty when null).
struct TEnderecoImovel {
  int codigo_imovel = 0;
  std::string tipo;         // DSTPIMOVEL
  std::string endereco;     // ENDERECO1
  std::string numero;       // NRENDERECO
  std::string complemento;  // COMPLEMENTO (of the street address)
  std::string bairro;       // NOMEBAIRRO
  std::string municipio;    // NOMEMUNICIPIO
  std::string uf;           // SIGLAESTADO
};

// What follows the code (always) and the type (when there is one).
struct TSeparadores {
  const char* depois_codigo;
  const char* depois_tipo;
};
inline constexpr TSeparadores kSeparadoresChaves{" ", " "};
inline constexpr TSeparadores kSeparadoresPlacas{"  ", " - "};

std::string MontarDescrImovel(const TEnderecoImovel& endereco, const TSeparadores& separadores);

// The line of the current row of a dataset read through a field map that
// holds the columns above; a member without a column counts as empty.
template <class Map>
std::string MontarDescrImovel(const Map& map, const TSeparadores& separadores) {
  auto text = [](const vcl::TField* field) {
    return field ? field->AsString() : std::string();
  };
  TEnderecoImovel endereco;
  endereco.codigo_imovel = map.CODIGOIMOVEL ? map.CODIGOIMOVEL->AsInteger() : 0;
  endereco.tipo = text(map.DSTPIMOVEL);
  endereco.endereco = text(map.ENDERECO1);
  endereco.numero = text(map.NRENDERECO);
  endereco.complemento = text(map.COMPLEMENTO);
  endereco.bairro = text(map.NOMEBAIRRO);
  endereco.municipio = text(map.NOMEMUNICIPIO);
  endereco.uf = text(map.SIGLAESTADO);
  return MontarDescrImovel(endereco, separadores);
}

}  // namespace reports
