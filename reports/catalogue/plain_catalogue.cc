/*
 * Maps the pOrdenar text to one index field list of a plain catalogue listing, or to none.
 */
#include "reports/catalogue/plain_catalogue.h"

#include "frame/integer_text.h"

namespace catalogue {

void AplicarOrdem(vcl::TClientDataSet& data_set, const std::string& p_ordenar,
                  const CatalogueOrderings& orderings) {
  const int valor = frame::InteiroOuPadrao(p_ordenar, 0);
  // -1 is tested before the range check, which would otherwise ignore it.
  if (valor == -1) {
    data_set.SetIndexFieldNames("");
    return;
  }
  if (valor < 0 || valor >= static_cast<int>(orderings.por_valor.size())) return;
  if (const char* campos = orderings.por_valor[valor]) {
    data_set.SetIndexFieldNames(campos);
  }
}

}  // namespace catalogue
