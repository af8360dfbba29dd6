/*
 * Prints, for one office and a base date, each sign followed by the properties holding its units
 * and a balance line, then a grand total, with all figures taken from a balance object.
 * ImprimirInterno loads the office row and has the balance object build its sign list. It then
 * walks that list, printing a heading, property lines, a summary and a blank line for each sign.
 * FPlaca points into the list owned by FBalancete, so it is valid only while FBalancete lives.
 */
#include "reports/signs/sign_stock_by_property/sign_stock_by_property_report.h"

#include <cstdlib>

#include "frame/field_map.h"
#include "frame/integer_text.h"
#include "frame/office_heading.h"
#include "frame/nrw_base_dll_reg.h"
#include "host/dataworks/sql.h"
#include "host/vcl/convert.h"
#include "host/vcl/datetime.h"
#include "host/vcl/strings.h"

NRW_REGISTER_REPORT(TSignStockByPropertyReport);

namespace {

std::string Numero(double value) { return vcl::FloatToStr(value); }

}  // namespace

std::string TSignStockByPropertyReport::Versao() { return "[versao: 1.0.0.0]"; }

std::vector<int> TSignStockByPropertyReport::CriarListaSectionsParaZebrar() {
  TnrwBaseDll::CriarListaSectionsParaZebrar();
  return {8, 9, 10, 11};
}

void TSignStockByPropertyReport::CarregarParametros() {
  FCodigoEscrit = frame::InteiroOuPadrao(RepParam("pCodigoEscrit"), 0);
  FCodigoImovel = vcl::Trim(RepParam("pCodigoImovel"));
  FCodigoPlaca = vcl::Trim(RepParam("pCodigoPlaca"));
  FDataBase = vcl::StrToDate(vcl::Trim(RepParam("pDataBase")));
}

// A failure here must not pass for an empty report: the error goes on to the
// host, and ImprimirInterno releases the office dataset.
void TSignStockByPropertyReport::caregarDados() {
  FCdsEmpresa = frame::CarregarEmpresa(FCodigoEscrit);
  FBalancete = std::make_unique<entityworks::TnBalancetePlacaImovel>();
  FBalancete->FiltroPlaca = FCodigoPlaca;
  FBalancete->FiltroImovel = FCodigoImovel;
  FListaPlaca = FBalancete->GerarLancamentos(FCodigoEscrit, FDataBase);
}

// Clears the detail parameters so that section 8 prints as an empty separator line.
void TSignStockByPropertyReport::LimparParametros() {
  auto& params = Report()->GetParams();
  params.SetValues("R1", "");
  params.SetValues("R3", "");
  params.SetValues("R4", "");
  params.SetValues("R7", "");
}

void TSignStockByPropertyReport::ImprimirPlaca() {
  Report()->GetParams().SetValues("R4", "Placa: " + vcl::FormatFloat("00000", FPlaca->CodigoPlaca) +
                                            " " + FPlaca->MontarDescricaoPlaca());
  RepPrintSection(10);
}

void TSignStockByPropertyReport::ImprimirSaldoPlaca() {
  // Reuses R4 and section 10, so the summary overwrites the heading text set by ImprimirPlaca.
  Report()->GetParams().SetValues(
      "R4", "*** Saldo em Imóveis: " + Numero(FPlaca->SaldoImoveis) +
                ".     Saldo na Imobiliaria: " + Numero(FPlaca->SaldoImobiliaria) +
                ".     Saldo Total: " + Numero(FPlaca->SaldoTotal));
  RepPrintSection(10);
}

void TSignStockByPropertyReport::ImprimirLinhaEmBranco() {
  LimparParametros();
  RepPrintSection(8);
}

void TSignStockByPropertyReport::ImprimirTotal() {
  auto& params = Report()->GetParams();
  params.SetValues("T1", "Total:");
  params.SetValues("T2", Numero(FBalancete->Total));
  RepPrintSection(11);
}

void TSignStockByPropertyReport::ImprimirInterno() {
  dataworks::LiberarAoSair liberar(FCdsEmpresa);
  CarregarParametros();
  caregarDados();
  frame::ImprimirCabecalhoEscritorio(Report()->GetParams(), *FCdsEmpresa);

  auto ImprimirImovel = [this](const entityworks::TnPlacaImovel& imovel) {
    auto& params = Report()->GetParams();
    params.SetValues("R1", vcl::FormatFloat("00000", imovel.CodigoImovel));
    params.SetValues("R3", std::string(imovel.DescrImovel));
    // Cleared because ImprimirPlaca leaves the sign heading in R4.
    params.SetValues("R4", "");
    // Units still at the property: 3 out and 1 back give 2; abs ignores the sign of each amount.
    params.SetValues("R7", Numero(std::abs(imovel.Saida) - std::abs(imovel.Entrada)));
    RepPrintSection(8);
  };

  const auto& placas = FListaPlaca->Placas;
  // With an empty list only the heading is set: no sign section and no total.
  if (!placas.empty()) {
    const int n = static_cast<int>(placas.size());
    for (int i = 1; i <= n; ++i) {
      Report()->CSLShowProgress(i, n);
      // Points into placas; ImprimirPlaca and ImprimirSaldoPlaca read the current sign through it.
      FPlaca = &placas[i - 1];
      ImprimirPlaca();
      for (const auto& imovel : FPlaca->Imoveis) ImprimirImovel(imovel);
      ImprimirSaldoPlaca();
      ImprimirLinhaEmBranco();
    }
    ImprimirTotal();
  }
}
