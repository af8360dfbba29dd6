/*
 * Builds a report's parameter form from a layout, applies named text edits to it, and readies it
 * for printing. When the plug-in supplies a class, that class's form object runs DepoisConfigurar
 * and hears every edit. PrepareForm runs these steps in order and reads the zebra sections before
 * closing that object.
 */
#include "host/hosting/form.h"

#include "host/vcl/exceptions.h"

namespace hosting {

Form::Form(const Plugin& plugin, const printworks::TnLayout& layout) {
  try {
    for (const auto& control : layout.form) {
      Params().AddItem(control.name, control.caption, control.default_text, control.choices);
    }
  } catch (const vcl::Exception& e) {
    throw SetUpError(std::string("layout inválido: ") + e.what());
  }
  if (const printworks::TnrwBaseDllClass* report_class = plugin.ClassDll()) {
    form_report_ = report_class->Create(&report_);
    form_report_->DepoisConfigurar(nullptr);
  }
}

Form::~Form() = default;

void Form::Apply(const Edit& edit) {
  const auto& [name, value] = edit;
  printworks::TnpqParamItem* item = Params().FindItem(name);
  if (!item) throw UnknownParameter("parâmetro desconhecido: '" + name + "'");
  printworks::TnFraControle* control = Params().EdFindFieldControl(item);
  // A disabled control refuses only an edit that would change its text; a value that reads back
  // the same once set is let through.
  if (!control->Enabled() && control->TextAfterSetText(value) != control->GetAsString()) {
    throw ClosedControl("o parâmetro '" + item->Name() +
                        "' está desabilitado e não pode ser alterado");
  }
  control->SetText(value);
  if (form_report_) form_report_->DoParamChange(control, item);
}

void Form::Apply(const std::vector<Edit>& edits) {
  for (const Edit& edit : edits) Apply(edit);
}

std::vector<int> Form::ZebraSections() {
  return form_report_ ? form_report_->CriarListaSectionsParaZebrar() : std::vector<int>{};
}

PreparedForm PrepareForm(const Plugin& plugin, const printworks::TnLayout& layout,
                         const std::vector<Edit>& edits) {
  PreparedForm prepared;
  try {
    prepared.form = std::make_unique<Form>(plugin, layout);
    prepared.form->Apply(edits);
    prepared.zebra = prepared.form->ZebraSections();
    // This must come after ZebraSections: once the form object is reset, ZebraSections returns an
    // empty list.
    prepared.form->CloseFormObject();
  } catch (const SetUpError&) {
    throw;
  } catch (const std::exception& e) {
    throw SetUpError(e.what());
  }
  return prepared;
}

}  // namespace hosting
