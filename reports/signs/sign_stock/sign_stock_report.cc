/*
 * Lists, for one office and a base date, each sign's units at the agency, on properties and in
 * total, then sets grand totals. ImprimirInterno reads the parameters and runs the sign and
 * movement queries once. It then walks the sign rows; for each one it narrows the movement dataset
 * to that sign, sums the property balance, derives the agency balance from the sign's stored total
 * and fills the row parameters. FPlaca is scratch reused per sign, and the three total fields
 * accumulate across the run.
 */
#include "reports/signs/sign_stock/sign_stock_report.h"

#include <cmath>
#include <cstdint>

#include "frame/field_map.h"
#include "frame/integer_text.h"
#include "frame/nrw_base_dll_reg.h"
#include "frame/office_heading.h"
#include "host/dataworks/sql.h"
#include "host/vcl/convert.h"
#include "host/vcl/datetime.h"
#include "host/vcl/strings.h"
#include "reports/signs/common/sign_common.h"

NRW_REGISTER_REPORT(TSignStockReport);

namespace {

using signs::TMapPlaca;

NRW_FIELD_MAP(TMapPlacaMovimento, CODIGOESCRIT, CODIGOMOVIMENTO, TIPOMOVIMENTO, DATAMOVIMENTO,
              CODIGOPLACA, CODIGOIMOVEL, QUANTIDADE, CODIGOPESSOAFIN, VALORUNITARIO,
              OBSERVACAO);

}  // namespace

std::string TSignStockReport::Versao() { return "[versao: 1.0.0.0]"; }

std::vector<int> TSignStockReport::CriarListaSectionsParaZebrar() {
  TnrwBaseDll::CriarListaSectionsParaZebrar();
  return {8};
}

void TSignStockReport::CarregarParametros() {
  // StrToDate and StrToBool raise on text they cannot read, so bad parameters end the run before
  // any query.
  FCodigoEscrit = frame::InteiroOuPadrao(RepParam("pCodigoEscrit"), 0);
  FCodigoPlaca = vcl::Trim(RepParam("pCodigoPlaca"));
  FDataBase = vcl::StrToDate(vcl::Trim(RepParam("pDataBase")));
  FSaldoZero = vcl::StrToBool(vcl::Trim(RepParam("pSaldoZero")));
}

std::string TSignStockReport::SQLPlaca() {
  std::string sql = signs::kSQLPlacasDoEscritorio;
  // This clause adds the :pDataBase placeholder that caregarDados binds only when pSaldoZero is
  // false, so the two must change together.
  if (!FSaldoZero) {
    signs::AbrirExisteMovimento(sql);
    sql += "   and PLM.DATAMOVIMENTO <= :pDataBase) ";
  }
  signs::FecharSQLPlacas(sql, FCodigoPlaca);
  return sql;
}

std::string TSignStockReport::SQLPlacaMovimento() {
  std::string sql = signs::kSQLColunasMovimento;
  sql +=
      " from PLACAMOVIMENTO PLM "
      "where PLM.CODIGOESCRIT = :pCODIGOESCRIT   and PLM.DATAMOVIMENTO <= :pDataBase ";
  dataworks::AcrescentarFiltroIntervalo(sql, "PLM.CODIGOPLACA", FCodigoPlaca, 3, -1);
  // caregarDados indexes this dataset on office and sign so that FiltrarMovimentos can select one
  // sign's rows.
  sql += "order by PLM.CODIGOESCRIT,PLM.CODIGOPLACA,PLM.CODIGOIMOVEL";
  return sql;
}

// A failed query must not pass for an empty report: its error goes on to the
// host, and ImprimirInterno releases whatever was fetched.
void TSignStockReport::caregarDados() {
  const vcl::Variant escritorio = static_cast<int64_t>(FCodigoEscrit);
  const vcl::Variant data_base = vcl::DateTimeValue{FDataBase};
  vcl::VariantArray valores_placa{escritorio};
  if (!FSaldoZero) valores_placa.push_back(data_base);
  FCdsPlaca = dataworks::ExecutarSQL(SQLPlaca(), valores_placa);
  FCdsPlacaMovimento = dataworks::ExecutarSQL(SQLPlacaMovimento(), {escritorio, data_base});
  FCdsEmpresa = frame::CarregarEmpresa(FCodigoEscrit);
  FCdsPlacaMovimento->SetIndexFieldNames("CODIGOESCRIT;CODIGOPLACA");
}

void TSignStockReport::imprimirNomeEmpresa() {
  auto& params = Report()->GetParams();
  frame::ImprimirCabecalhoEscritorio(params, *FCdsEmpresa);
  params.SetValues("pCabDataBase", vcl::DateToStr(FDataBase));
}

void TSignStockReport::FiltrarMovimentos() {
  auto* pla = PegarMapa<TMapPlaca>(FCdsPlaca.get());
  signs::FiltrarPlaca(*FCdsPlacaMovimento, signs::ChavePlaca(*pla));
}

// Units on properties: type-1 movements to a property minus type-2 movements
// from one; movements without a property (code 0) and other types do not count.
void TSignStockReport::CalcularSaldos() {
  FPlaca.SaldoImoveis = 0;
  FPlaca.SaldoImobiliaria = 0;
  FPlaca.SaldoTotal = 0;
  auto* plm = PegarMapa<TMapPlacaMovimento>(FCdsPlacaMovimento.get());
  for (FCdsPlacaMovimento->First(); !FCdsPlacaMovimento->Eof(); FCdsPlacaMovimento->Next()) {
    // For V-01, out 3 to 101, out 2 and 1 to 102 and back 1 from 101 give 5; its type-7 row adds
    // 0, and its rows at property 0 are skipped here.
    if (plm->CODIGOIMOVEL->AsInteger() == 0) continue;
    // Reset per row, so FImovel holds only the current movement.
    FImovel.SaldoSaida = 0;
    FImovel.SaldoEntrada = 0;
    switch (plm->TIPOMOVIMENTO->AsInteger()) {
      case 1: FImovel.SaldoSaida += plm->QUANTIDADE->AsFloat(); break;
      case 2: FImovel.SaldoEntrada -= plm->QUANTIDADE->AsFloat(); break;
      default: break;
    }
    // fabs ignores the sign of QUANTIDADE, and the balance can end negative: 2 out and 5 back give
    // -3.
    FPlaca.SaldoImoveis += std::fabs(FImovel.SaldoSaida) - std::fabs(FImovel.SaldoEntrada);
  }
}

void TSignStockReport::SetDados() {
  auto* pla = PegarMapa<TMapPlaca>(FCdsPlaca.get());
  FPlaca.CodigoPlaca = pla->CODIGOPLACA->AsInteger();
  FPlaca.DescrPlaca = " | " + signs::DescreverPlaca(*pla);
  FPlaca.SaldoTotal = pla->SALDOTOTAL->AsFloat();
  // Derived, not read: for sign 2, a total of 4 minus -3 on properties gives 7 at the agency.
  FPlaca.SaldoImobiliaria = FPlaca.SaldoTotal - FPlaca.SaldoImoveis;

  auto& params = Report()->GetParams();
  params.SetValues("pDetCodigoPlaca", vcl::FormatFloat("00000", FPlaca.CodigoPlaca));
  params.SetValues("pDetDescriPlaca", FPlaca.DescrPlaca);
  // Shown and summed as absolute values, so -3 prints and counts as 3; the totals grow even for
  // signs the loop leaves unprinted.
  params.SetValues("pSaldoImobiliaria", vcl::FloatToStr(std::fabs(FPlaca.SaldoImobiliaria)));
  params.SetValues("pSaldoImoveis", vcl::FloatToStr(std::fabs(FPlaca.SaldoImoveis)));
  params.SetValues("pSaldoTotal", vcl::FloatToStr(std::fabs(FPlaca.SaldoTotal)));

  FTotalImoveis += std::fabs(FPlaca.SaldoImoveis);
  FTotalGeral += std::fabs(FPlaca.SaldoTotal);
  FTotalImobiliaria += std::fabs(FPlaca.SaldoImobiliaria);
}

void TSignStockReport::ImprimirTotal() {
  auto& params = Report()->GetParams();
  params.SetValues("pTotal", "Total");
  params.SetValues("pTotalImobiliaria", vcl::FloatToStr(FTotalImobiliaria));
  params.SetValues("pTotalImoveis", vcl::FloatToStr(FTotalImoveis));
  params.SetValues("pTotalGeral", vcl::FloatToStr(FTotalGeral));
}

void TSignStockReport::ImprimirInterno() {
  dataworks::LiberarAoSair liberar(FCdsPlaca, FCdsEmpresa, FCdsPlacaMovimento);
  CarregarParametros();
  caregarDados();
  // When no sign qualifies, nothing is set or printed; the guard still releases the datasets.
  if (FCdsPlaca->IsEmpty()) return;

  imprimirNomeEmpresa();
  FTotalImobiliaria = 0;
  FTotalImoveis = 0;
  FTotalGeral = 0;
  const int total_placas = FCdsPlaca->RecordCount();
  try {
    int i = 1;
    for (FCdsPlaca->First(); !FCdsPlaca->Eof(); FCdsPlaca->Next(), ++i) {
      Report()->CSLShowProgress(i, total_placas);
      FiltrarMovimentos();
      CalcularSaldos();
      SetDados();
      // A sign is skipped when both balances are zero, unless pSaldoZero is set.
      if (FSaldoZero || FPlaca.SaldoImobiliaria != 0 || FPlaca.SaldoImoveis != 0) {
        RepPrintSection(8);
      }
    }
  } catch (...) {
    // The totals reached before a failure are still set, and then the error goes on to the host.
    ImprimirTotal();
    throw;
  }
  ImprimirTotal();
}
