/*
 * Loads a report plug-in library, by deliverable name or by path, and runs its print entry through
 * the host's RunReport on a fresh report that holds the given parameters and optional data set. It
 * records the events in the PluginRun's sink and copies the host's error flag and message into the
 * run.
 */
#include "tests/support/plugin_harness.h"

#include "host/hosting/run_report.h"
#include "host/printworks/report.h"
#include "host/vcl/dynamic_library.h"

namespace testing_support {

namespace {

// A deliverable name becomes build/plugins/<name>.so (.dll); a path is kept.
std::string LibraryPath(const std::string& deliverable) {
  // Any name containing a slash is taken as a path and used unchanged.
  if (deliverable.find('/') != std::string::npos) return deliverable;
  return std::string(AGENCY_PLUGIN_DIR) + "/" + deliverable + vcl::kLibrarySuffix;
}

}  // namespace

PluginHarness::PluginHarness(const std::string& deliverable) : plugin_(LibraryPath(deliverable)) {}

PluginHarness::~PluginHarness() = default;

const printworks::TnrwBaseDllClass* PluginHarness::Class() const { return plugin_.ClassDll(); }

std::unique_ptr<PluginRun> PluginHarness::Run(const ParamList& params,
                                              std::unique_ptr<vcl::TClientDataSet> data_set) {
  auto run = std::make_unique<PluginRun>();
  printworks::TnrwReport report;
  for (const auto& [name, value] : params) report.GetParams().AddItem(name, name, value);
  if (data_set) {
    // The data set is moved to its first record before it is handed over, so the plug-in starts
    // reading there.
    data_set->First();
    report.SetDataSet(std::move(data_set));
  }
  const hosting::RunResult result = hosting::RunReport(report, run->sink, hosting::ImprimirOf(plugin_));
  run->raised = result.raised;
  run->error = result.message;
  // The error is also recorded in the sink, so Lines() ends with "error <message>", which is what
  // OnlyTheError compares against.
  if (run->raised) run->sink.OnError(run->error);
  return run;
}

void PluginHarness::ImprimirRaw(void* address) { plugin_.Imprimir(address); }

}  // namespace testing_support
