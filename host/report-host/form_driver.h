// Driving a report plug-in's parameter form, shared by the programs that run
// reports (report-host, report-server): loading the plug-in and its layout,
// building the form from the layout, DepoisConfigurar, and edits that each
// set one control's text and fire DoParamChange.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/printworks/base_dll.h"
#include "host/printworks/layout.h"
#include "host/printworks/report.h"

namespace reporthost {

// A usage or set-up error (the message reaches the user as it is).
struct SetUpError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// An edit naming a parameter the form lacks.
struct UnknownParameter : SetUpError {
  using SetUpError::SetUpError;
};
// An edit that would change the text of a closed (disabled) control.
struct ClosedControl : SetUpError {
  using SetUpError::SetUpError;
};

// The loaded plug-in library and its two entry points. The library stays
// loaded until the process ends: unloading it gains nothing at exit and
// leaves stale thread-local slots that leak checkers trip over.
class Plugin {
 public:
  using ClassDllFn = const printworks::TnrwBaseDllClass* (*)();
  using ImprimirFn = void(NRW_STDCALL*)(void*);

  // Raises SetUpError when the library cannot be loaded or is no plug-in.
  explicit Plugin(const std::filesystem::path& path);
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const printworks::TnrwBaseDllClass* ClassDll() const { return class_dll_(); }
  void Imprimir(printworks::TnrwReport* report) const { imprimir_(report); }

 private:
  void* handle_ = nullptr;
  ClassDllFn class_dll_ = nullptr;
  ImprimirFn imprimir_ = nullptr;
};

// The plug-in file of `report`: a deliverable name is looked up in
// `plugin_dir`; anything that looks like a path is taken as one. Raises
// SetUpError when there is no such file.
std::filesystem::path ResolvePlugin(const std::string& report,
                                    const std::filesystem::path& plugin_dir);

// The deliverable's layout from `layout_dir`, or a minimal one when it has
// none: the title is the deliverable's name and every section shows every
// printed value. Raises SetUpError for a layout that cannot be read.
printworks::TnLayout LoadLayout(const std::string& deliverable,
                                const std::filesystem::path& layout_dir);

using Edit = std::pair<std::string, std::string>;  // parameter name, text

// A report's parameter form: the report object holding the parameters and
// the plug-in's object made for the form (none when the class is nil).
class Form {
 public:
  // Builds the form from the layout's controls and defaults, then runs
  // DepoisConfigurar. Raises SetUpError.
  Form(const Plugin& plugin, const printworks::TnLayout& layout);
  ~Form();

  // Sets the control's text and fires DoParamChange. Raises UnknownParameter
  // or ClosedControl, and lets the plug-in's own exceptions through.
  void Apply(const Edit& edit);
  void Apply(const std::vector<Edit>& edits);

  printworks::TnrwReport& Report() { return report_; }
  printworks::TnpqPowerParam& Params() { return report_.GetParams(); }
  // The sections the report asks to be zebra-striped.
  std::vector<int> ZebraSections();
  // Frees the plug-in's form object (before printing).
  void CloseFormObject() { form_report_.reset(); }

 private:
  printworks::TnrwReport report_;
  std::unique_ptr<printworks::TnrwBaseDll> form_report_;
};

}  // namespace reporthost
