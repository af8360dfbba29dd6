/*
 * Applies a numbered index field list to a dataset and ignores numbers outside the list.
 */
#include "frame/ordering.h"

namespace frame {

void OrdenarPor(vcl::TClientDataSet& rows, int escolha, std::initializer_list<const char*> ordens) {
  if (escolha < 0 || escolha >= static_cast<int>(ordens.size())) return;
  if (const char* campos = ordens.begin()[escolha]) rows.SetIndexFieldNames(campos);
}

}  // namespace frame
