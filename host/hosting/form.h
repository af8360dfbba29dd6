// A report's parameter form as a run drives it: built from the layout's
// controls and defaults, DepoisConfigurar, then edits that each set one
// control's text and fire DoParamChange, on the report object that later
// prints.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/hosting/plugin.h"
#include "host/hosting/setup_error.h"
#include "host/printworks/base_dll.h"
#include "host/printworks/layout.h"
#include "host/printworks/report.h"

namespace hosting {

using Edit = std::pair<std::string, std::string>;  // parameter name, text

// The report object holding the parameters and the plug-in's object made
// for the form (none when the class is nil).
class Form {
 public:
  // Builds the form from the layout's controls and defaults, then runs
  // DepoisConfigurar. Raises SetUpError for a layout the form cannot hold,
  // and lets the plug-in's own exceptions through.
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

// The form of a run: defaults, DepoisConfigurar and `edits`, its zebra
// sections read and the form object closed, ready to print. The plug-in's
// own exceptions become SetUpError with their message.
struct PreparedForm {
  std::unique_ptr<Form> form;
  std::vector<int> zebra;
};
PreparedForm PrepareForm(const Plugin& plugin, const printworks::TnLayout& layout,
                         const std::vector<Edit>& edits);

}  // namespace hosting
