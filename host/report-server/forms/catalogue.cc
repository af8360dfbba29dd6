/*
 * Builds the report list once at construction from the regular .so files of the plug-in directory,
 * in name order. Each report gets its plug-in, its layout and the title, version and family taken
 * from them. Find looks a report up by exact name. The static helpers read the layout's controls
 * by parameter name in any letter case. Form refuses and hides free SQL parameters unless allowed,
 * then drives the plug-in's form under one mutex and returns its controls as JSON.
 */
#include "host/report-server/forms/catalogue.h"

#include <algorithm>

#include "host/report-server/ops/log.h"
#include "host/vcl/format_settings.h"
#include "host/vcl/strings.h"

namespace fs = std::filesystem;

namespace reportserver {

namespace {

// The list's group of a report whose layout names none.
constexpr char kOtherFamily[] = "Outros";

}  // namespace

Catalogue::Catalogue(const fs::path& plugin_dir, const fs::path& layout_dir, bool allow_free_sql)
    : allow_free_sql_(allow_free_sql) {
  std::error_code ec;
  // The error_code overload lets an unreadable directory become a SetUpError instead of a
  // filesystem exception.
  fs::directory_iterator it(plugin_dir, ec);
  if (ec) throw hosting::SetUpError("diretório de plug-ins ilegível: " + plugin_dir.string());
  std::vector<fs::path> files;
  for (const auto& entry : it) {
    // If the file status cannot be read, is_regular_file reports false and the file is skipped.
    if (entry.path().extension() == ".so" && entry.is_regular_file(ec)) files.push_back(entry.path());
  }
  // Sorting fixes the order of Reports() whatever order the directory lists its files in.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    auto report = std::make_unique<ReportEntry>();
    // The name matched against requests is the file stem: "CountryListReport.so" gives
    // "CountryListReport".
    report->name = file.stem().string();
    try {
      report->plugin = std::make_unique<hosting::Plugin>(fs::absolute(file));
    } catch (const hosting::SetUpError& e) {
      // A library that is no report plug-in is not offered; the others are.
      LogEvent("plugin-skipped", {{"file", file.string()}, {"error", e.what()}});
      continue;
    }
    // The layout is found by the report's name, not by the file path.
    report->layout = hosting::LoadLayout(report->name, layout_dir);
    report->title = report->layout.title;
    // The version stays empty when the plug-in exposes no class.
    if (const printworks::TnrwBaseDllClass* report_class = report->plugin->ClassDll()) {
      report->version = report_class->Versao();
    }
    report->family = report->layout.family.empty() ? kOtherFamily : report->layout.family;
    reports_.push_back(std::move(report));
  }
}

// The comparison is exact and case-sensitive; a linear scan returns the first match.
const ReportEntry* Catalogue::Find(const std::string& name) const {
  for (const auto& report : reports_) {
    if (report->name == name) return report.get();
  }
  return nullptr;
}

const printworks::LayoutFormControl* Catalogue::LayoutControl(const ReportEntry& report,
                                                             const std::string& parameter) {
  // Both sides are upper-cased in ASCII, so "pfiltro" finds "PFILTRO". The first matching control
  // wins.
  const std::string upper = vcl::UpperAscii(parameter);
  for (const printworks::LayoutFormControl& control : report.layout.form) {
    if (vcl::UpperAscii(control.name) == upper) return &control;
  }
  return nullptr;
}

nlohmann::json Catalogue::LookupOf(const ReportEntry& report, const std::string& parameter) {
  const printworks::LayoutFormControl* control = LayoutControl(report, parameter);
  // An empty lookup name is treated the same as having no control.
  if (!control || control->lookup.empty()) return nullptr;
  return control->lookup;
}

bool Catalogue::IsFreeSql(const ReportEntry& report, const std::string& parameter) {
  const std::string upper = vcl::UpperAscii(parameter);
  // Unlike LayoutControl, this scans every control, so any control of that name carrying the flag
  // makes the parameter free SQL.
  for (const printworks::LayoutFormControl& control : report.layout.form) {
    if (control.free_sql && vcl::UpperAscii(control.name) == upper) return true;
  }
  return false;
}

nlohmann::json Catalogue::Form(const ReportEntry& report,
                               const std::vector<hosting::Edit>& edits) {
  // Edits are checked before the lock is taken, so a refused edit never builds a form or waits for
  // one.
  for (const auto& [name, value] : edits) {
    if (!allow_free_sql_ && IsFreeSql(report, name)) {
      throw hosting::UnknownParameter("o parâmetro '" + name +
                                         "' é uma condição SQL livre, não aceita por este portal");
    }
  }
  // One form at a time across the whole catalogue, since the form objects are not shared between
  // threads.
  std::lock_guard<std::mutex> lock(form_mutex_);
  // Resetting under the lock gives each form the same format settings, whatever an earlier form
  // left behind.
  vcl::ResetFormatSettings();
  hosting::Form form(*report.plugin, report.layout);
  form.Apply(edits);
  nlohmann::json controls = nlohmann::json::array();
  for (const auto& item : form.Params().Items()) {
    // Free SQL controls are left out of the answer as well as refused as edits.
    if (!allow_free_sql_ && IsFreeSql(report, item->Name())) continue;
    const printworks::TnFraControle& control = item->Control();
    nlohmann::json choices = nlohmann::json::array();
    for (const printworks::TnChoice& choice : item->Choices()) {
      choices.push_back({{"value", choice.value}, {"text", choice.text}});
    }
    // "text" is the control's string form and "value" its raw value; "lookup" is null when the
    // layout names no list.
    controls.push_back({{"name", item->Name()},
                        {"caption", item->Caption()},
                        {"text", control.GetAsString()},
                        {"value", control.Value()},
                        {"enabled", control.Enabled()},
                        {"choices", std::move(choices)},
                        {"lookup", LookupOf(report, item->Name())}});
  }
  return {{"controls", std::move(controls)}};
}

}  // namespace reportserver
