/*
 * Joins the pieces of a property address into one upper-case line: the code padded to five digits,
 * its separator, then each non-empty piece with its own prefix.
 */
#include "reports/common/property_description.h"

#include <string>

#include "host/vcl/convert.h"
#include "host/vcl/strings.h"

namespace reports {

namespace {

// Appends prefix + value + suffix when the value is not empty.
void Anexar(std::string& linha, const char* prefix, const std::string& value,
            const char* suffix = "") {
  if (value.empty()) return;
  linha += prefix;
  linha += value;
  linha += suffix;
}

}  // namespace

std::string MontarDescrImovel(const TEnderecoImovel& e, const TSeparadores& separadores) {
  if (e.codigo_imovel <= 0) return std::string();
  // FormatFloat pads but never cuts: 42 gives 00042, and 123456 stays 123456.
  std::string linha = vcl::FormatFloat("00000", e.codigo_imovel);
  linha.reserve(linha.size() + 16 + e.tipo.size() + e.endereco.size() + e.numero.size() +
                e.complemento.size() + e.bairro.size() + e.municipio.size() + e.uf.size());
  linha += separadores.depois_codigo;
  // Each piece brings its prefix, and the type its separator, only when present, so a missing type
  // drops its separator too.
  Anexar(linha, "", e.tipo, separadores.depois_tipo);
  Anexar(linha, "", e.endereco);
  Anexar(linha, ", ", e.numero);
  Anexar(linha, " ", e.complemento);
  Anexar(linha, " - ", e.bairro);
  Anexar(linha, " - ", e.municipio);
  Anexar(linha, "/", e.uf);
  return vcl::AnsiUpperCase(linha);
}

}  // namespace reports
