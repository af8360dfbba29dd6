#include "tests/support/plugin_harness.h"

#include <stdexcept>

#include "host/printworks/report.h"
#include "host/vcl/dynamic_library.h"

namespace testing_support {

namespace {

// A deliverable name becomes build/plugins/<name>.so (.dll); a path is kept.
std::string LibraryPath(const std::string& deliverable) {
  if (deliverable.find('/') != std::string::npos) return deliverable;
  return std::string(AGENCY_PLUGIN_DIR) + "/" + deliverable + vcl::kLibrarySuffix;
}

}  // namespace

PluginHarness::PluginHarness(const std::string& deliverable) {
  const std::string path = LibraryPath(deliverable);
  std::string error;
  handle_ = vcl::LoadLibraryFile(path, error);
  if (!handle_) throw std::runtime_error("cannot load " + path + ": " + error);
  class_dll_ = reinterpret_cast<const printworks::TnrwBaseDllClass* (*)()>(
      vcl::LibrarySymbol(handle_, "ClassDll"));
  imprimir_ = reinterpret_cast<void(NRW_STDCALL*)(void*)>(vcl::LibrarySymbol(handle_, "Imprimir"));
  if (!class_dll_ || !imprimir_) {
    handle_ = nullptr;
    throw std::runtime_error(path + " does not export ClassDll and Imprimir");
  }
}

// The library stays loaded (dlopen counts references, so loading it again
// is cheap): unloading leaves stale thread-local slots that the leak checker
// of the sanitizer build trips over.
PluginHarness::~PluginHarness() = default;

const printworks::TnrwBaseDllClass* PluginHarness::Class() const { return class_dll_(); }

std::unique_ptr<PluginRun> PluginHarness::Run(const ParamList& params,
                                              std::unique_ptr<vcl::TClientDataSet> data_set) {
  auto run = std::make_unique<PluginRun>();
  printworks::TnrwReport report;
  for (const auto& [name, value] : params) report.GetParams().AddItem(name, name, value);
  if (data_set) {
    data_set->First();
    report.SetDataSet(std::move(data_set));
  }
  report.SetSink(&run->sink);
  try {
    imprimir_(&report);
  } catch (const std::exception& e) {
    run->raised = true;
    run->error = e.what();
    run->sink.OnError(run->error);
  }
  report.SetSink(nullptr);
  return run;
}

void PluginHarness::ImprimirRaw(void* address) { imprimir_(address); }

}  // namespace testing_support
