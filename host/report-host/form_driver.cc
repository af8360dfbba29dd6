/*
 * Finds, loads and drives a report plug-in. ResolvePlugin turns a report name into a library file,
 * Plugin loads it and looks up ClassDll and Imprimir, and LoadLayout reads the deliverable's .json
 * layout. Form builds the parameter form from that layout before Apply edits it. Load and layout
 * failures are raised as SetUpError. The plug-in's form object exists only when ClassDll returns a
 * class, and Apply and ZebraSections skip it otherwise.
 */
#include "host/report-host/form_driver.h"

#include "host/vcl/dynamic_library.h"
#include "host/vcl/exceptions.h"

namespace fs = std::filesystem;

namespace reporthost {

Plugin::Plugin(const fs::path& path) {
  std::string error;
  handle_ = vcl::LoadLibraryFile(path.string(), error);
  if (!handle_) throw SetUpError("não foi possível carregar o plug-in: " + error);
  // Both entry points must be exported, or the file is refused.
  class_dll_ = reinterpret_cast<ClassDllFn>(vcl::LibrarySymbol(handle_, "ClassDll"));
  imprimir_ = reinterpret_cast<ImprimirFn>(vcl::LibrarySymbol(handle_, "Imprimir"));
  if (!class_dll_ || !imprimir_) {
    throw SetUpError("'" + path.string() +
                     "' não é um plug-in de relatório (faltam ClassDll e Imprimir)");
  }
}

fs::path ResolvePlugin(const std::string& report, const fs::path& plugin_dir) {
  fs::path path;
  std::error_code ec;
  // Any slash or backslash makes the name a path, taken as given, relative to the working
  // directory when not absolute.
  if (report.find_first_of("/\\") != std::string::npos) {
    path = report;
  } else if (fs::path(report).extension() == vcl::kLibrarySuffix) {
    // A file name: here, else in the plug-in directory.
    path = fs::is_regular_file(report, ec) ? fs::path(report) : plugin_dir / report;
  } else {
    // A bare deliverable name gets the library suffix: name x becomes plugin_dir/x plus the
    // suffix.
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
  // Without a layout file the default layout is titled with the deliverable; a file that fails to
  // load raises SetUpError.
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

Form::Form(const Plugin& plugin, const printworks::TnLayout& layout) {
  try {
    for (const auto& control : layout.form) {
      Params().AddItem(control.name, control.caption, control.default_text, control.choices);
    }
  } catch (const vcl::Exception& e) {
    throw SetUpError(std::string("layout inválido: ") + e.what());
  }
  if (const printworks::TnrwBaseDllClass* report_class = plugin.ClassDll()) {
    form_report_ = report_class->Create(&report_);
    form_report_->DepoisConfigurar(nullptr);
  }
}

Form::~Form() = default;

void Form::Apply(const Edit& edit) {
  const auto& [name, value] = edit;
  printworks::TnpqParamItem* item = Params().FindItem(name);
  if (!item) throw UnknownParameter("parâmetro desconhecido: '" + name + "'");
  printworks::TnFraControle* control = Params().EdFindFieldControl(item);
  // A disabled control still accepts an edit whose text, once set, would read as it already does;
  // only a change is refused.
  if (!control->Enabled() && control->TextAfterSetText(value) != control->GetAsString()) {
    throw ClosedControl("o parâmetro '" + item->Name() +
                        "' está desabilitado e não pode ser alterado");
  }
  control->SetText(value);
  if (form_report_) form_report_->DoParamChange(control, item);
}

void Form::Apply(const std::vector<Edit>& edits) {
  for (const Edit& edit : edits) Apply(edit);
}

std::vector<int> Form::ZebraSections() {
  return form_report_ ? form_report_->CriarListaSectionsParaZebrar() : std::vector<int>{};
}

}  // namespace reporthost
