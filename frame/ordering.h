// The orderings a listing offers through pOrdenar: a table of index field
// lists, picked by number.
#pragma once

#include <initializer_list>

#include "host/vcl/client_dataset.h"

namespace frame {

// Sorts `rows` by the index field list numbered `escolha` in `ordens`
// (counting from 0). A number outside the table, or a nullptr entry, leaves
// the order as it is.
void OrdenarPor(vcl::TClientDataSet& rows, int escolha, std::initializer_list<const char*> ordens);

}  // namespace frame
