// The offices a person may run reports for. A report whose form has the
// office control (pCodigoEscrit) runs for one office. A person limited to
// some offices gets that control as a choice of them, preset to the first
// (as if that edit came before any other, so the form reacts as it would to
// it); a form or run that names another office, or ends on one, is refused,
// whatever the client sends. Reports without the control are open to every
// signed-in person, and a person with every office ("*") is never limited.
//
// Office values are read as the reports read them: an integer text, without
// spaces. Anything else is office 0 to a report, never one of a person's.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/hosting/form.h"
#include "host/report-server/forms/catalogue.h"
#include "host/report-server/forms/lookups.h"
#include "host/report-server/refusal.h"
#include "host/report-server/store/accounts.h"

namespace reportserver {

extern const char kOfficeParameter[];  // "pCodigoEscrit"

// Whether `name` is the office control's (any letter case).
bool IsOfficeParameter(const std::string& name);
bool HasOfficeControl(const ReportEntry& report);

// `edits` with the office set to the first of `offices` before them, when the
// report has the control, `offices` is limited and the edits do not start by
// setting the office themselves.
std::vector<hosting::Edit> PresetOffice(const store::Offices& offices, bool has_office_control,
                                        std::vector<hosting::Edit> edits);

// Nothing when `offices` reach every office `edits` name and the one `form`
// (the API's {"controls": [...]}, after the edits) ends on; otherwise why
// not, in Portuguese. A form without the office control is always allowed.
std::optional<std::string> OfficeRefusal(const store::Offices& offices,
                                         const std::vector<hosting::Edit>& edits,
                                         const nlohmann::json& form);

// The office the form is for, as the report reads it ("7" for "7", "" for a
// form without the control; a text that is not an integer stays as it is).
std::string FormOffice(const nlohmann::json& form);

// Makes the form's office control a choice of exactly `offices`, each shown
// by its name in `names` (by code; the code itself when missing), the
// control's text the name of the office it holds. Nothing changes for all
// offices or a form without the control.
void LimitOfficeChoices(nlohmann::json& form, const store::Offices& offices,
                        const std::map<std::string, std::string>& names);

struct OfficeDecision {
  std::vector<hosting::Edit> params;   // the edits as they run: the preset first
  nlohmann::json form;                 // the form after them
  std::string office;                  // as FormOffice
};

// The refusal of `value` to a person with `offices`, each office called by
// its name in `names` (by code; the code itself when missing).
std::string NamedOfficeRefusal(const store::Offices& offices, const std::string& value,
                               const std::map<std::string, std::string>& names);

// The form after `params` as Catalogue::Form makes it, its refusals said
// as a Refusal: kConflict for an edit of a control the form keeps closed,
// kInvalid for any other edit it does not take.
nlohmann::json FormOrRefusal(Catalogue& catalogue, const ReportEntry& report,
                             const std::vector<hosting::Edit>& params);

// The rule for one form or run of `report` by a person with `offices`, for
// every route and for runs made without a request (schedules): the form
// after the preset and `params`, with FormOrRefusal's refusals. A form or
// run for an office the person may not have is refused as kNotAllowed, the
// offices called by their names in `names` when given (null: by codes).
// What returns is allowed.
OfficeDecision AllowedOffice(Catalogue& catalogue, const ReportEntry& report,
                             const store::Offices& offices, std::vector<hosting::Edit> params,
                             LookupSource* names);

}  // namespace reportserver
