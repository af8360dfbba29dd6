/*
 * Builds what a queued run shows: the report's title, falling back to its name, and a caption and
 * readable value for each enabled control the parameters touched. LabelRun walks the form's
 * controls, and ShownText either keeps a control's text or resolves its codes through the look-up
 * list. CodesText splits a code list on ';' or ',', and ItemText names one code or a dash range
 * through RecordName, keeping the code when no name comes back.
 */
#include "host/report-server/runs/run_labels.h"

#include <set>

#include "host/report-server/forms/office_scope.h"
#include "host/vcl/strings.h"

namespace reportserver {

namespace {

using nlohmann::json;

// The names of the controls `params` set, any letter case.
std::set<std::string> EditedNames(const std::vector<hosting::Edit>& params) {
  std::set<std::string> names;
  // Upper-cased so that a parameter named "office" matches a control named "Office".
  for (const auto& [name, value] : params) names.insert(vcl::UpperAscii(name));
  return names;
}

// One item of a selection of codes ("5" or "5-9") by name.
std::string ItemText(LookupSource& names, const LookupList& list, const std::string& item,
                     const std::string& office) {
  // The first dash splits a range: "5-9" gives "5" and "9", and each end is named separately.
  const size_t dash = item.find('-');
  if (dash == std::string::npos) {
    const std::string name = RecordName(names, list, item, office);
    return name.empty() ? item : name;
  }
  const std::string from = vcl::Trim(item.substr(0, dash));
  const std::string to = vcl::Trim(item.substr(dash + 1));
  const std::string from_name = RecordName(names, list, from, office);
  const std::string to_name = RecordName(names, list, to, office);
  return "de " + (from_name.empty() ? from : from_name) + " a " + (to_name.empty() ? to : to_name);
}

// A control's codes ("1", "1;3-5") by name.
std::string CodesText(LookupSource& names, const LookupList& list, const std::string& text,
                      const std::string& office) {
  std::string shown;
  std::string item;
  // The appended ';' flushes the last item: "1;3-5" yields items "1" and "3-5", whose names are
  // joined by ", "; empty items, as in ";;", are dropped.
  for (char c : text + ";") {
    if (c != ';' && c != ',') {
      item += c;
      continue;
    }
    item = vcl::Trim(item);
    if (!item.empty()) shown += (shown.empty() ? "" : ", ") + ItemText(names, list, item, office);
    item.clear();
  }
  return shown;
}

// The text a person reads for one control of the form.
std::string ShownText(const ReportEntry& report, const json& control, LookupSource* names,
                      const std::string& office) {
  const std::string text = control.value("text", "");
  const printworks::LayoutFormControl* layout = Catalogue::LayoutControl(report, control["name"]);
  const LookupList* list = layout ? FindLookupList(layout->lookup) : nullptr;
  // Controls without a look-up list, or with their own choices, already carry readable text.
  if (!list || !control["choices"].empty()) return text;
  const std::string value = vcl::Trim(control.value("value", text));
  // A lone 0 stands for all records, except for selection controls and the escritorios look-up,
  // where it stays a code.
  if (value == "0" && layout->kind != "selection" && layout->lookup != "escritorios") return "Todos";
  if (!names) return value;
  // Lists that follow the office are named within the form's office; other lists are looked up
  // with no office.
  return CodesText(*names, *list, value, list->follows_office ? office : "");
}

}  // namespace

RunLabels LabelRun(const ReportEntry& report, const json& form,
                   const std::vector<hosting::Edit>& params, LookupSource* names) {
  RunLabels labels;
  labels.title = report.title.empty() ? report.name : report.title;
  const std::set<std::string> edited = EditedNames(params);
  const std::string office = FormOffice(form);
  for (const json& control : form["controls"]) {
    const std::string name = control.value("name", "");
    // Untouched or disabled controls are left out even when they hold a value.
    if (!edited.count(vcl::UpperAscii(name)) || !control.value("enabled", true)) continue;
    const std::string text = ShownText(report, control, names, office);
    if (vcl::Trim(text).empty()) continue;
    const std::string caption = control.value("caption", "");
    labels.shown.push_back({{"caption", caption.empty() ? name : caption}, {"text", text}});
  }
  return labels;
}

}  // namespace reportserver
