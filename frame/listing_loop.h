// The listing loops: one step per row of a dataset, with progress after each
// row, and the plain listing of the host's DataSet built on it.
#pragma once

#include <functional>

#include "host/printworks/base_dll.h"
#include "host/vcl/client_dataset.h"

namespace frame {

// From the first row of `rows` to its end: `imprimir_linha` for the row,
// then CSLShowProgress(n, total) on `report` (n counting from 1, total the
// record count), then the next row. An empty dataset makes no call.
void ImprimirLinhas(printworks::TnrwReport& report, vcl::TClientDataSet& rows,
                    const std::function<void()>& imprimir_linha);

}  // namespace frame

// If DataSet is empty returns at once (nothing printed, no ordering, no
// progress). Otherwise applies `ordenar`, then prints `section` for each row
// followed by CSLShowProgress(n, total).
void ImprimirListagem(printworks::TnrwBaseDll& report, int section,
                      const std::function<void()>& ordenar);
