// The reports the portal serves: every plug-in of the plug-in directory,
// loaded once at start, with its layout, title, version and family. What a
// report is (its family, which parameters hold free SQL) comes from its
// layout. Report
// names in requests are looked up here and nowhere else, so no path ever
// comes from a request.
//
// The parameter forms are driven in this process, one at a time: the
// plug-ins' form code is short and the form objects are not made to be used
// from several threads.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/hosting/form.h"

namespace reportserver {

struct ReportEntry {
  std::string name;     // deliverable name, e.g. "CountryListReport"
  std::string title;    // the layout's title
  std::string version;  // the class's Versao
  std::string family;   // the group the list shows it in (the layout's, else "Outros")
  printworks::TnLayout layout;
  std::unique_ptr<hosting::Plugin> plugin;
};

class Catalogue {
 public:
  // Loads every *.so of `plugin_dir`; raises hosting::SetUpError when the
  // directory cannot be read.
  Catalogue(const std::filesystem::path& plugin_dir, const std::filesystem::path& layout_dir,
            bool allow_free_sql);

  // Sorted by name.
  const std::vector<std::unique_ptr<ReportEntry>>& Reports() const { return reports_; }
  const ReportEntry* Find(const std::string& name) const;

  // Whether the report's layout marks the parameter (any letter case) as a
  // free SQL condition (shown and accepted only with --allow-free-sql).
  static bool IsFreeSql(const ReportEntry& report, const std::string& parameter);

  // The layout's control of that parameter (any letter case), or null.
  static const printworks::LayoutFormControl* LayoutControl(const ReportEntry& report,
                                                            const std::string& parameter);
  // The name of the list the control offers, or JSON null.
  static nlohmann::json LookupOf(const ReportEntry& report, const std::string& parameter);

  // The form after its defaults, DepoisConfigurar and `edits`, as the API's
  // {"controls": [...]}. Raises hosting::UnknownParameter (also for a
  // free SQL parameter when not allowed), hosting::ClosedControl, or the
  // plug-in's own exception.
  nlohmann::json Form(const ReportEntry& report, const std::vector<hosting::Edit>& edits);

 private:
  std::vector<std::unique_ptr<ReportEntry>> reports_;
  bool allow_free_sql_;
  std::mutex form_mutex_;
};

}  // namespace reportserver
