/*
 * Decides which offices a person's reports may use, comparing office values as integers.
 * AllowedOffice is the path each form or run takes: PresetOffice puts the person's first office
 * before the edits, FormOrRefusal builds the form, FormOffice reads the office it ends on, and
 * RefusedOffice checks both the edits and that final value. Offices are named only when a refusal
 * is thrown. LimitOfficeChoices and OfficeRefusal reuse the same control lookup and checks on a
 * form already built.
 */
#include "host/report-server/forms/office_scope.h"

#include <algorithm>

#include "frame/integer_text.h"
#include "host/report-server/forms/record_names.h"
#include "host/vcl/strings.h"

namespace reportserver {

const char kOfficeParameter[] = "pCodigoEscrit";

namespace {

using nlohmann::json;

// The office a text names to a report: its integer, when it is one.
std::optional<int> OfficeCode(const std::string& text) {
  int code = 0;
  if (!frame::TryInteiro(text, code)) return std::nullopt;
  return code;
}

bool Reaches(const store::Offices& offices, const std::string& value) {
  // Every office reaches anything; otherwise the value and each office are compared as integers,
  // so a value or an office that is not an integer never matches.
  if (store::AllOffices(offices)) return true;
  const std::optional<int> code = OfficeCode(value);
  if (!code) return false;
  return std::any_of(offices.begin(), offices.end(),
                     [&](const std::string& office) { return OfficeCode(office) == code; });
}

const json* OfficeControl(const json& form) {
  if (!form.is_object() || !form.contains("controls")) return nullptr;
  for (const json& control : form["controls"]) {
    // The first control whose name matches in any letter case; a form without "controls" has none.
    if (IsOfficeParameter(control.value("name", ""))) return &control;
  }
  return nullptr;
}

json* OfficeControl(json& form) {
  return const_cast<json*>(OfficeControl(static_cast<const json&>(form)));
}

// The office value among `edits` or on `form` that `offices` do not reach.
std::optional<std::string> RefusedOffice(const store::Offices& offices,
                                         const std::vector<hosting::Edit>& edits,
                                         const json& form) {
  if (store::AllOffices(offices)) return std::nullopt;
  // Every office edit is checked, before and apart from any control, so a refused office is caught
  // even when later edits move the form elsewhere. Then the value the form ends on is checked,
  // where a control without a value reads as "" and is refused.
  for (const auto& [name, value] : edits) {
    if (IsOfficeParameter(name) && !Reaches(offices, value)) return value;
  }
  const json* control = OfficeControl(form);
  if (!control) return std::nullopt;
  const std::string value = control->value("value", "");
  if (!Reaches(offices, value)) return value;
  return std::nullopt;
}

}  // namespace

std::string NamedOfficeRefusal(const store::Offices& offices, const std::string& value,
                               const std::map<std::string, std::string>& names) {
  auto name_of = [&names](const std::string& code) {
    auto name = names.find(code);
    return name != names.end() ? name->second : code;
  };
  std::string own;
  // For offices {"1", "3"}, names {{"1", "Centro"}} and value "9": "sem acesso ao escritório '9':
  // os seus escritórios são Centro, 3". With no offices the list reads "nenhum".
  for (const std::string& office : offices) own += (own.empty() ? "" : ", ") + name_of(office);
  return "sem acesso ao escritório '" + name_of(value) + "': os seus escritórios são " +
         (own.empty() ? "nenhum" : own);
}

bool IsOfficeParameter(const std::string& name) {
  return vcl::UpperAscii(name) == vcl::UpperAscii(kOfficeParameter);
}

bool HasOfficeControl(const ReportEntry& report) {
  return Catalogue::LayoutControl(report, kOfficeParameter) != nullptr;
}

std::vector<hosting::Edit> PresetOffice(const store::Offices& offices, bool has_office_control,
                                        std::vector<hosting::Edit> edits) {
  if (!has_office_control || offices.empty() || store::AllOffices(offices)) return edits;
  // Only the first edit counts as setting the office. An office edit further on still gets the
  // preset before it, then overrides it, and the later check refuses it if it is unreachable.
  if (!edits.empty() && IsOfficeParameter(edits.front().first)) return edits;
  // Inserted first so that the form reacts to the preset before any of the caller's edits.
  edits.insert(edits.begin(), {kOfficeParameter, offices.front()});
  return edits;
}

std::optional<std::string> OfficeRefusal(const store::Offices& offices,
                                         const std::vector<hosting::Edit>& edits,
                                         const json& form) {
  const std::optional<std::string> refused = RefusedOffice(offices, edits, form);
  if (!refused) return std::nullopt;
  return NamedOfficeRefusal(offices, *refused, {});
}

std::string FormOffice(const json& form) {
  const json* control = OfficeControl(form);
  if (!control) return "";
  const std::string value = control->value("value", "");
  const std::optional<int> code = OfficeCode(value);
  // Integer texts are rewritten in plain form so they compare with other office codes; anything
  // else is kept as written.
  return code ? std::to_string(*code) : value;
}

void LimitOfficeChoices(json& form, const store::Offices& offices,
                        const std::map<std::string, std::string>& names) {
  json* control = OfficeControl(form);
  if (!control || store::AllOffices(offices)) return;
  // The control must hold a string value; get throws otherwise, including when operator[] has just
  // added a null value.
  const std::string value = (*control)["value"].get<std::string>();
  json choices = json::array();
  for (const std::string& office : offices) {
    auto name = names.find(office);
    const std::string text = name != names.end() ? name->second : office;
    choices.push_back({{"value", office}, {"text", text}});
    // The control's text changes only when its value is an integer that matches one of the
    // offices; otherwise it keeps its old text.
    if (OfficeCode(office) == OfficeCode(value) && OfficeCode(value)) (*control)["text"] = text;
  }
  (*control)["choices"] = std::move(choices);
}

json FormOrRefusal(Catalogue& catalogue, const ReportEntry& report, const std::vector<hosting::Edit>& params) {
  try {
    return catalogue.Form(report, params);
  } catch (const hosting::ClosedControl& e) {
    throw Refusal(RefusalKind::kConflict, e.what());
  } catch (const std::exception& e) {
    throw Refusal(RefusalKind::kInvalid, e.what());
  }
}

OfficeDecision AllowedOffice(Catalogue& catalogue, const ReportEntry& report,
                             const store::Offices& offices, std::vector<hosting::Edit> params,
                             LookupSource* names) {
  OfficeDecision decision;
  decision.params = PresetOffice(offices, HasOfficeControl(report), std::move(params));
  decision.form = FormOrRefusal(catalogue, report, decision.params);
  // Read from the form after the edits, so it is the office the run would use.
  decision.office = FormOffice(decision.form);
  const std::optional<std::string> refused = RefusedOffice(offices, decision.params, decision.form);
  if (!refused) return decision;
  std::map<std::string, std::string> office_names;
  // Names are looked up only when refusing, and the refused value is added to the codes so that it
  // is named too.
  if (names) {
    std::vector<std::string> codes = offices;
    codes.push_back(*refused);
    office_names = OfficeNamesOf(*names, codes);
  }
  throw Refusal(RefusalKind::kNotAllowed, NamedOfficeRefusal(offices, *refused, office_names));
}

}  // namespace reportserver
