/*
 * Builds the pdf sink and the xlsx writer by loading a separate module at run time and calling its
 * exported entry point. A build that does not define the module's macro compiles to a throw of
 * that rendering's message instead. ModuleEntry finds the module beside the library holding this
 * code, loads it and looks up the entry, throwing with the loader's reason when either step fails.
 */
#include "host/printworks/optional_renderings.h"

#include <memory>

#include "host/vcl/exceptions.h"

#if defined(AGENCY_PDF_MODULE) || defined(AGENCY_XLSX_MODULE)
#include <dlfcn.h>

#include "host/vcl/dynamic_library.h"
#endif

namespace printworks {

namespace {

constexpr const char* kNoPdf = "Esta versão do programa não grava documentos pdf";
constexpr const char* kNoXlsx = "Esta versão do programa não grava planilhas xlsx";

#if defined(AGENCY_PDF_MODULE) || defined(AGENCY_XLSX_MODULE)
// The entry point `Entry` of the module `file`, which lies in this library's
// directory; `missing` (with the system's reason) when it cannot be loaded.
template <typename Entry>
Entry ModuleEntry(const char* file, const char* entry, const char* missing) {
  // dladdr on a function of this library yields the path of the shared object it came from; if it
  // fails or the path has no slash, the bare module name is loaded as given.
  Dl_info self{};
  std::string path = file;
  if (dladdr(reinterpret_cast<const void*>(&ModuleEntry<Entry>), &self) != 0 &&
      self.dli_fname != nullptr) {
    const std::string library = self.dli_fname;
    const size_t slash = library.rfind('/');
    if (slash != std::string::npos) path = library.substr(0, slash + 1) + file;
  }
  std::string error;
  void* module = vcl::LoadLibraryFile(path, error);
  void* symbol = module ? vcl::LibrarySymbol(module, entry) : nullptr;
  if (symbol == nullptr) {
    // When the module loaded but lacks the entry, the message names the entry; otherwise it
    // carries the loader's error text.
    throw vcl::Exception(std::string(missing) + " (" + (module ? entry : error) + ")");
  }
  return reinterpret_cast<Entry>(symbol);
}
#endif

}  // namespace

std::unique_ptr<TnReportSink> MakePdfSink(std::ostream& out, const TnLayout& layout,
                                          std::vector<int> zebra, const PageOptions& options) {
#ifdef AGENCY_PDF_MODULE
  const auto make = ModuleEntry<decltype(&AgencyPdfSink)>(AGENCY_PDF_MODULE, "AgencyPdfSink", kNoPdf);
  // The entry point's object is owned by the caller, so it goes straight into a unique_ptr.
  return std::unique_ptr<TnReportSink>(make(out, layout, std::move(zebra), options));
#else
  (void)out, (void)layout, (void)zebra, (void)options;
  throw vcl::Exception(kNoPdf);
#endif
}

std::unique_ptr<SheetWriter> MakeXlsxWriter(std::ostream& out, std::vector<SheetColumn> columns,
                                            const std::string& title) {
#ifdef AGENCY_XLSX_MODULE
  const auto make =
      ModuleEntry<decltype(&AgencyXlsxWriter)>(AGENCY_XLSX_MODULE, "AgencyXlsxWriter", kNoXlsx);
  return std::unique_ptr<SheetWriter>(make(out, std::move(columns), title));
#else
  (void)out, (void)columns, (void)title;
  throw vcl::Exception(kNoXlsx);
#endif
}

}  // namespace printworks
