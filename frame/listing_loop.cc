#include "frame/listing_loop.h"

#include "host/printworks/report.h"

namespace frame {

void ImprimirLinhas(printworks::TnrwReport& report, vcl::TClientDataSet& rows,
                    const std::function<void()>& imprimir_linha) {
  const int total = rows.RecordCount();
  int n = 0;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    imprimir_linha();
    report.CSLShowProgress(++n, total);
  }
}

}  // namespace frame

void ImprimirListagem(printworks::TnrwBaseDll& report, int section,
                      const std::function<void()>& ordenar) {
  vcl::TClientDataSet* data_set = report.DataSet();
  // A report without a query of its own has no rows to list either.
  if (data_set == nullptr || data_set->IsEmpty()) return;
  if (ordenar) ordenar();
  frame::ImprimirLinhas(*report.Report(), *data_set,
                        [&report, section] { report.Report()->RepPrintSection(section); });
}
