// A report plug-in and its layout: the library with its two entry points,
// where a deliverable's library is found, and the layout it prints with.
#pragma once

#include <filesystem>
#include <string>

#include "host/hosting/setup_error.h"
#include "host/printworks/base_dll.h"
#include "host/printworks/layout.h"
#include "host/printworks/report.h"

namespace hosting {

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

  // The registered report class; nullptr when the plug-in registers none.
  const printworks::TnrwBaseDllClass* ClassDll() const { return class_dll_(); }
  // The class's Versao text; empty when there is no class.
  std::string Version() const;
  // Imprimir takes any address: the frame refuses one that is not a live report.
  void Imprimir(void* report) const { imprimir_(report); }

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

}  // namespace hosting
