// The pdf rendering of a build without Cairo and Pango (the Windows cross
// build: Debian has no Windows build of them). Asking for it is refused with
// a message, as for any rendering the program cannot make.
#include "host/printworks/page_sinks.h"
#include "host/vcl/exceptions.h"

namespace printworks {

std::unique_ptr<TnReportSink> MakePdfSink(std::ostream&, const TnLayout&, std::vector<int>,
                                          const PageOptions&) {
  throw vcl::Exception("Esta versão do programa não grava documentos pdf");
}

}  // namespace printworks
