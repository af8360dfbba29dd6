// The property listing's parameter form: the write-off date range opens only
// when written-off properties may be listed, and the sale and rent value
// ranges follow the negotiation chosen; a range that closes is emptied.
#include "reports/properties/property_list/property_list_report.h"

#include "host/printworks/param.h"
#include "host/typeworks/typeworks.h"
#include "host/vcl/strings.h"

// Maps a range name to its two controls. Any other name, including one spelled with different
// case, returns without touching the form.
void TPropertyListReport::MudarEnableCampo(const std::string& _ACampo, bool _ATipo) {
  const char* inferior = nullptr;
  const char* superior = nullptr;
  if (_ACampo == "pBaixado") {
    inferior = "pDatabaixa";
    superior = "pDatabaixa_1";
  } else if (_ACampo == "pNegociacao1") {
    inferior = "pVlrvenda";
    superior = "pVlrvenda_1";
  } else if (_ACampo == "pNegociacao2") {
    inferior = "pVlrlocacao";
    superior = "pVlrlocacao_1";
  } else {
    return;
  }
  auto& params = Report()->GetParams();
  // Each control is looked up on its own, so a missing lower or upper control does not stop the
  // other from changing.
  for (const char* name : {inferior, superior}) {
    if (printworks::TnFraControle* control = params.EdFindFieldControl(name))
      control->SetEnabled(_ATipo);
  }
}

// Does nothing when the form has no control with that name.
void TPropertyListReport::EsvaziarCampo(const std::string& name) {
  if (printworks::TnFraControle* control = Report()->GetParams().EdFindFieldControl(name))
    control->Clear();
}

// Ignores a null parameter or one without a control. Names are compared here without regard to
// case, unlike in MudarEnableCampo.
void TPropertyListReport::DoParamChange(vcl::TObject*, printworks::TnpqParamItem* _AParam) {
  if (!_AParam) return;
  printworks::TnFraControle* control = Report()->GetParams().EdFindFieldControl(_AParam);
  if (!control) return;
  const std::string texto = control->GetAsString();

  if (vcl::SameText(_AParam->Name(), "pBaixado")) {
    // Only the exact text "0" closes the date range and clears it; any other text, blank included,
    // opens it.
    if (texto == "0") {
      MudarEnableCampo("pBaixado", false);
      EsvaziarCampo("pDatabaixa");
      EsvaziarCampo("pDatabaixa_1");
    } else {
      MudarEnableCampo("pBaixado", true);
    }
  }

  if (vcl::SameText(_AParam->Name(), "pNegociacao")) {
    using typeworks::TTipoNegociacao;
    // The control's text is compared with the text form of each negotiation type.
    auto texto_de = [](TTipoNegociacao t) { return typeworks::THelperEnumStr::TTipoNegociacao(t); };
    // Sale opens the sale range and closes and empties the rent range.
    if (texto == texto_de(TTipoNegociacao::tnVenda)) {
      MudarEnableCampo("pNegociacao1", true);
      MudarEnableCampo("pNegociacao2", false);
      EsvaziarCampo("pVlrlocacao");
      EsvaziarCampo("pVlrlocacao_1");
    } else if (texto == texto_de(TTipoNegociacao::tnLocacao)) {
      MudarEnableCampo("pNegociacao1", false);
      MudarEnableCampo("pNegociacao2", true);
      EsvaziarCampo("pVlrvenda");
      EsvaziarCampo("pVlrvenda_1");
    } else if (texto == texto_de(TTipoNegociacao::tnPermuta)) {
      MudarEnableCampo("pNegociacao1", false);
      MudarEnableCampo("pNegociacao2", false);
      EsvaziarCampo("pVlrlocacao");
      EsvaziarCampo("pVlrlocacao_1");
      EsvaziarCampo("pVlrvenda");
      EsvaziarCampo("pVlrvenda_1");
    } else {
      // Both sale and rent, or a text that names no negotiation type.
      MudarEnableCampo("pNegociacao1", true);
      MudarEnableCampo("pNegociacao2", true);
    }
  }
}
