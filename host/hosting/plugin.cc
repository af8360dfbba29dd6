/*
 * Loads a report plug-in library and finds its two entry points, and locates the plug-in and
 * layout files a run names. ResolvePlugin turns a report name into an absolute library path for
 * Plugin's constructor to load. LoadLayout falls back to an empty layout titled with the
 * deliverable's name when there is no JSON file for it.
 */
#include "host/hosting/plugin.h"

#include "host/vcl/dynamic_library.h"
#include "host/vcl/exceptions.h"

namespace fs = std::filesystem;

namespace hosting {

Plugin::Plugin(const fs::path& path) {
  std::string error;
  handle_ = vcl::LoadLibraryFile(path.string(), error);
  if (!handle_) throw SetUpError("não foi possível carregar o plug-in: " + error);
  class_dll_ = reinterpret_cast<ClassDllFn>(vcl::LibrarySymbol(handle_, "ClassDll"));
  imprimir_ = reinterpret_cast<ImprimirFn>(vcl::LibrarySymbol(handle_, "Imprimir"));
  if (!class_dll_ || !imprimir_) {
    throw SetUpError("'" + path.string() +
                     "' não é um plug-in de relatório (faltam ClassDll e Imprimir)");
  }
}

std::string Plugin::Version() const {
  const printworks::TnrwBaseDllClass* report_class = ClassDll();
  return report_class ? report_class->Versao() : std::string();
}

fs::path ResolvePlugin(const std::string& report, const fs::path& plugin_dir) {
  fs::path path;
  std::error_code ec;
  // A name containing a slash or backslash is used as a path as given. A bare name such as
  // "relatorio" becomes plugin_dir/relatorio plus the library suffix.
  if (report.find_first_of("/\\") != std::string::npos) {
    path = report;
  } else if (fs::path(report).extension() == vcl::kLibrarySuffix) {
    // A file name: here, else in the plug-in directory.
    path = fs::is_regular_file(report, ec) ? fs::path(report) : plugin_dir / report;
  } else {
    path = plugin_dir / (report + vcl::kLibrarySuffix);
  }
  if (!fs::is_regular_file(path, ec)) {
    throw SetUpError("plug-in '" + report + "' não encontrado (" +
                     path.lexically_normal().string() + ")");
  }
  // dlopen searches the library path for a name without '/'.
  return fs::absolute(path, ec).lexically_normal();
}

printworks::TnLayout LoadLayout(const std::string& deliverable, const fs::path& layout_dir) {
  fs::path path = layout_dir / (deliverable + ".json");
  std::error_code ec;
  // A file that does not exist, or whose existence cannot be checked (ec set), gives the default
  // layout rather than an error.
  if (!fs::exists(path, ec)) {
    printworks::TnLayout layout;
    layout.title = deliverable;
    return layout;
  }
  try {
    return printworks::TnLayout::LoadFile(path.lexically_normal().string());
  } catch (const vcl::Exception& e) {
    throw SetUpError(e.what());
  }
}

}  // namespace hosting
