/*
 * Prints one office's sign ledger for a period. ImprimirInterno reads the parameters, runs every
 * query once in caregarDados, and then walks the signs. For each sign it prints the opening
 * balance from the four sum datasets, the heading, the sign's movements reached through a range,
 * and the summary. FPlaca and FImovel carry one sign's balances from ImprimirSaldoAnterior through
 * ImprimirMovimentos to ImprimirSaldoPlaca, so these have to run in that order for each sign.
 * FEntrada and FSaida add up across all signs for the closing totals.
 */
#include "reports/signs/sign_movement/sign_movement_report.h"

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
#include "reports/common/property_description.h"
#include "reports/signs/common/sign_common.h"

NRW_REGISTER_REPORT(TSignMovementReport);

namespace {

NRW_FIELD_MAP(TMapTot, CODIGOPESSOAFIN, CODIGOPLACA, TOTAL);
NRW_FIELD_MAP(TMapPlm, CODIGOESCRIT, CODIGOMOVIMENTO, TIPOMOVIMENTO, DATAMOVIMENTO, CODIGOPLACA,
              CODIGOIMOVEL, QUANTIDADE, CODIGOPESSOAFIN, VALORUNITARIO, OBSERVACAO,
              CODIGOENDERECO, CODIGOMUNICIPIO, ENDERECO1, ENDERECO2, CEP, COMPLEMENTO,
              DSTIPOLOGRADORO, NOMELOGRADORO, CODIGOBAIRRO, NOMEBAIRRO, NOMEMUNICIPIO,
              SIGLAESTADO, NRENDERECO, COMPLEMENTOIMO, DSTPIMOVEL);

using signs::TMapPlaca;

// Whole values print without a fraction, such as 11 and 5 in the ledger.
std::string Numero(double value) { return vcl::FloatToStr(value); }

}  // namespace

std::string TSignMovementReport::Versao() { return "[versao: 1.0.0.0]"; }

std::vector<int> TSignMovementReport::CriarListaSectionsParaZebrar() {
  TnrwBaseDll::CriarListaSectionsParaZebrar();
  return {8, 9, 10, 11, 12, 13};
}

// ---------------------------------------------------------------------------
// Parameters and queries

void TSignMovementReport::CarregarParametros() {
  FCodigoEscrit = frame::InteiroOuPadrao(RepParam("pCodigoEscrit"), 0);
  FCodigoImovel = vcl::Trim(RepParam("pCodigoImovel"));
  FCodigoPlaca = vcl::Trim(RepParam("pCodigoPlaca"));
  // StrToDate raises on text that is not a date, such as 01/13/2024. Nothing here catches it, so
  // the error reaches the host.
  FDataInicial = vcl::StrToDate(vcl::Trim(RepParam("pDataInicial")));
  FDataFinal = vcl::StrToDate(vcl::Trim(RepParam("pDataFinal")));
}

// Selection clauses: the sign clause and the plain property clause keep to
// the selected codes; the open property clause (used where movements are
// listed or summed) also lets movements without a property through.

std::string TSignMovementReport::SQLPlaca() {
  std::string sql = signs::kSQLPlacasDoEscritorio;
  // The not EXISTS drops a sign that has a type-4 movement with no movement of a higher
  // CODIGOMOVIMENTO after it. Sign 3 in the tests, moved on 5 March and then type 4 on 6 March, is
  // left out.
  sql +=
      " and not EXISTS  (SELECT    PLM.CODIGOPLACA   FROM PLACAMOVIMENTO PLM  WHERE "
      "PLM.CODIGOESCRIT = PLA.CODIGOESCRIT    and PLM.CODIGOPLACA = PLA.CODIGOPLACA    and "
      "PLM.TIPOMOVIMENTO = ";
  sql += dataworks::ValorParaSQL(int64_t{4});
  sql += "   and not exists ( select PLX.CODIGOPLACA from PLACAMOVIMENTO PLX ";
  sql += "                    where PLX.CODIGOESCRIT = PLM.CODIGOESCRIT ";
  sql += "                       and PLX.CODIGOPLACA = PLM.CODIGOPLACA ";
  sql += "                       and PLX.CODIGOMOVIMENTO > PLM.CODIGOMOVIMENTO)) ";
  // The sign must also have a movement in the period at the selected properties. The subquery
  // stays open for these two conditions, and the parenthesis after the date condition closes it.
  signs::AbrirExisteMovimento(sql);
  dataworks::AcrescentarFiltroIntervalo(sql, "PLM.CODIGOIMOVEL", FCodigoImovel, 3, -1);
  sql += "   and PLM.DATAMOVIMENTO between :pDataInicial and :pDataFinal) ";
  signs::FecharSQLPlacas(sql, FCodigoPlaca);
  return sql;
}

// The movements of the period, each with its property's address and type.
// Of a sign with type-4 movements only those after the latest type-4 movement
// (the highest CODIGOMOVIMENTO among them) are listed; the max() keeps the
// subquery to one value when a sign has several.
std::string TSignMovementReport::SQLPlacaMovimento() {
  std::string sql = signs::kSQLColunasMovimento;
  sql +=
      ",   VEN.CODIGOENDERECO,   "
      "VEN.CODIGOMUNICIPIO,   VEN.ENDERECO1,   VEN.ENDERECO2,   VEN.CEP,   VEN.COMPLEMENTO,   "
      "VEN.DSTIPOLOGRADORO,   VEN.NOMELOGRADORO,   VEN.CODIGOBAIRRO,   VEN.NOMEBAIRRO,   "
      "VEN.NOMEMUNICIPIO,   VEN.SIGLAESTADO,   IMO.NRENDERECO,   IMO.COMPLEMENTO "
      "COMPLEMENTOIMO,   TPI.DSTPIMOVEL from PLACAMOVIMENTO PLM left outer join IMOVEL    IMO "
      "on IMO.CODIGOESCRIT  = PLM.CODIGOESCRIT and IMO.CODIGOIMOVEL = PLM.CODIGOIMOVEL left "
      "outer join TPIMOVEL  TPI on TPI.CODIGOTPIMOVEL = IMO.CODIGOTPIMOVEL left outer join "
      "VENDERECO VEN on VEN.CODIGOENDERECO = IMO.CODIGOENDERECO where PLM.CODIGOESCRIT = "
      ":pCODIGOESCRIT   and PLM.DATAMOVIMENTO between :pDataInicial and :pDataFinal   and "
      "PLM.CODIGOMOVIMENTO >   coalesce((select max(PLX.CODIGOMOVIMENTO) from PLACAMOVIMENTO "
      "PLX    where PLX.CODIGOESCRIT = PLM.CODIGOESCRIT      and PLX.CODIGOPLACA = "
      "PLM.CODIGOPLACA      and PLX.tipomovimento = ";
  sql += dataworks::ValorParaSQL(int64_t{4});
  // coalesce turns a sign without type-4 movements into 0, so every movement with a code above 0
  // passes. Sign 4, with type-4 movements 40 and 42, lists only 43 and drops 41, although 41 is in
  // the period.
  sql += "), 0) ";
  // With property 102 selected, sign 1 keeps its write-off, type-7 and acquisition lines and loses
  // the return from 101.
  dataworks::AcrescentarFiltroIntervaloOuNenhum(sql, "PLM.CODIGOIMOVEL", FCodigoImovel);
  dataworks::AcrescentarFiltroIntervalo(sql, "PLM.CODIGOPLACA", FCodigoPlaca, 3, -1);
  sql += "order by PLM.CODIGOESCRIT,PLM.CODIGOPLACA,PLM.DATAMOVIMENTO,PLM.CODIGOMOVIMENTO";
  return sql;
}

// Per sign, the units of one movement type before the period.
std::string TSignMovementReport::SQLSaldo(int tipo) {
  // Everything before the first day counts, with no lower bound and no type-4 cut. That is why
  // sign 4's acquisition of 2 in January still opens it with 2.
  std::string sql =
      "select   PLM.CODIGOESCRIT,   PLM.CODIGOPLACA,   sum(PLM.QUANTIDADE) as TOTAL from "
      "PLACAMOVIMENTO PLM where PLM.CODIGOESCRIT = :pCodigoEscrit   and PLM.DATAMOVIMENTO < "
      ":pDataInicial   and PLM.TIPOMOVIMENTO = ";
  // Only the given type is summed. caregarDados calls this for types 0 to 3, so any other type
  // never enters the opening balance.
  sql += dataworks::ValorParaSQL(static_cast<int64_t>(tipo));
  dataworks::AcrescentarFiltroIntervaloOuNenhum(sql, "PLM.CODIGOIMOVEL", FCodigoImovel);
  dataworks::AcrescentarFiltroIntervalo(sql, "PLM.CODIGOPLACA", FCodigoPlaca, 3, -1);
  sql += "group by PLM.CODIGOESCRIT, ";
  sql += "         PLM.CODIGOPLACA ";
  sql += "order by PLM.CODIGOESCRIT, PLM.CODIGOPLACA ";
  return sql;
}

// A failed query must not pass for an empty report: its error goes on to the
// host, and ImprimirInterno releases every dataset fetched so far.
void TSignMovementReport::caregarDados() {
  // Each value is built once and passed to the queries in the order their placeholders appear. The
  // sum queries have no end date.
  const vcl::Variant escritorio = static_cast<int64_t>(FCodigoEscrit);
  const vcl::Variant inicio = vcl::DateTimeValue{FDataInicial};
  const vcl::Variant fim = vcl::DateTimeValue{FDataFinal};
  FCdsPlaca = dataworks::ExecutarSQL(SQLPlaca(), {escritorio, inicio, fim});
  FCdsPlacaMovimento = dataworks::ExecutarSQL(SQLPlacaMovimento(), {escritorio, inicio, fim});
  FCdsEmpresa = frame::CarregarEmpresa(FCodigoEscrit);
  FCdsSaldoSaida = dataworks::ExecutarSQL(SQLSaldo(1), {escritorio, inicio});
  FCdsSaldoEntrada = dataworks::ExecutarSQL(SQLSaldo(2), {escritorio, inicio});
  FCdsSaldoAquisicao = dataworks::ExecutarSQL(SQLSaldo(0), {escritorio, inicio});
  FCdsSaldoBaixa = dataworks::ExecutarSQL(SQLSaldo(3), {escritorio, inicio});
  // Stable: within one sign the movements keep the query's order.
  FCdsPlacaMovimento->SetIndexFieldNames("CODIGOESCRIT;CODIGOPLACA");
  // The sums are reached by range too, which needs an index on the same pair.
  for (auto* soma : {&FCdsSaldoSaida, &FCdsSaldoEntrada, &FCdsSaldoAquisicao, &FCdsSaldoBaixa}) {
    (*soma)->SetIndexFieldNames("CODIGOESCRIT;CODIGOPLACA");
  }
}

void TSignMovementReport::FiltrarMovimentos() {
  // Reads the sign row FCdsPlaca is on, so it must run before FCdsPlaca->Next(). The range holds
  // until the next call replaces it.
  auto* pla = PegarMapa<TMapPlaca>(FCdsPlaca.get());
  signs::FiltrarPlaca(*FCdsPlacaMovimento, signs::ChavePlaca(*pla));
}

// ---------------------------------------------------------------------------
// Printing

void TSignMovementReport::ImprimirSaldoAnterior() {
  // Every balance restarts at zero for each sign. So SaldoPerdidos counts only the write-offs of
  // the period, and the running stock starts from the opening figure set below.
  FPlaca.SaldoImoveis = 0;
  FPlaca.SaldoImobiliaria = 0;
  FPlaca.SaldoPerdidos = 0;
  FPlaca.SaldoTotal = 0;
  FImovel.Saldo = 0;
  FImovel.Saida = 0;
  FImovel.Entrada = 0;

  // The key is taken once and reused for all four sums.
  const vcl::VariantArray chave = signs::ChavePlaca(*PegarMapa<TMapPlaca>(FCdsPlaca.get()));
  // The sign's TOTAL in one sum dataset; 0 when the sign has no row there.
  auto FiltrarTotal = [&chave](dataworks::TnClientDataSet& soma) {
    signs::FiltrarPlaca(soma, chave);
    // A sign with no movements of that type before the period has no grouped row, so its range is
    // empty and counts as 0.
    return soma.IsEmpty() ? 0.0 : PegarMapa<TMapTot>(&soma)->TOTAL->AsFloat();
  };
  const double saida = FiltrarTotal(*FCdsSaldoSaida);
  const double entrada = FiltrarTotal(*FCdsSaldoEntrada);
  const double aquisicao = FiltrarTotal(*FCdsSaldoAquisicao);
  const double baixa = FiltrarTotal(*FCdsSaldoBaixa);

  // Worked for sign 1: entrada 1 plus aquisicao 10 gives em 11. Saida 3 plus baixa 2 gives fora 5.
  // So T4 and the running stock start at 6.
  const double em = entrada + aquisicao;
  const double fora = saida + baixa;
  auto& params = Report()->GetParams();
  params.SetValues("T1", "Saldo Anterior");
  params.SetValues("T2", Numero(em));
  params.SetValues("T3", Numero(fora));
  params.SetValues("T4", Numero(em - fora));
  FImovel.Saldo = em - fora;
  FPlaca.SaldoImobiliaria = em - fora;
  // Units on properties are those sent out less those returned, 3 - 1 = 2 for sign 1. Acquisitions
  // and write-offs do not touch this figure.
  FPlaca.SaldoImoveis = saida - entrada;
  RepPrintSection(11);
}

void TSignMovementReport::SetDadosPlaca() {
  auto* pla = PegarMapa<TMapPlaca>(FCdsPlaca.get());
  FPlaca.CodigoPlaca = pla->CODIGOPLACA->AsInteger();
  // The "0000" mask pads the code, so 1 becomes 0001.
  FPlaca.DescrPlaca = "Placa: " + vcl::FormatFloat("0000", FPlaca.CodigoPlaca) + "|" +
                      signs::DescreverPlaca(*pla);
  Report()->GetParams().SetValues("P1", FPlaca.DescrPlaca);
}

void TSignMovementReport::ImprimirMovimentos() {
  auto* plm = PegarMapa<TMapPlm>(FCdsPlacaMovimento.get());

  // "00012  CASA - RUA DAS FLORES, 10 - CENTRO - CAMPINAS/SP", or empty when
  // the movement has no property.
  auto MontarDescrImovel = [plm] {
    return reports::MontarDescrImovel(*plm, reports::kSeparadoresPlacas);
  };

  auto& params = Report()->GetParams();
  // The range set by FiltrarMovimentos limits First to Eof to the current sign's rows.
  for (FCdsPlacaMovimento->First(); !FCdsPlacaMovimento->Eof(); FCdsPlacaMovimento->Next()) {
    FImovel.CodigoImovel = plm->CODIGOIMOVEL->AsInteger();
    FImovel.DataMvto = plm->DATAMOVIMENTO->AsDateTime();
    FImovel.DescrImovel = MontarDescrImovel();
    FImovel.DescrMovimentacao = plm->OBSERVACAO->AsString();
    // Both quantities are reset on each line, so a type with no case prints neither. Saldo is not
    // reset and carries on from the opening balance.
    FImovel.Saida = 0;
    FImovel.Entrada = 0;

    const double q = plm->QUANTIDADE->AsFloat();
    // Trace for sign 1 starting at 6: out 2 gives 4, back 1 gives 5, write-off 1 gives 4, type 7
    // leaves 4, acquisition 3 gives 7.
    switch (plm->TIPOMOVIMENTO->AsInteger()) {
      case 0:  // acquisition
        FPlaca.SaldoImobiliaria += q;
        FImovel.Entrada = q;
        FImovel.Saldo += q;
        break;
      case 1:  // out to a property
        FPlaca.SaldoImobiliaria -= q;
        FPlaca.SaldoImoveis += q;
        FImovel.Saida = q;
        FImovel.Saldo -= q;
        break;
      case 2:  // back from a property
        FPlaca.SaldoImobiliaria += q;
        FPlaca.SaldoImoveis -= q;
        FImovel.Entrada = q;
        FImovel.Saldo += q;
        break;
      case 3:  // write-off
        FPlaca.SaldoImobiliaria -= q;
        FPlaca.SaldoPerdidos += q;
        FImovel.Saida = q;
        FImovel.Saldo -= q;
        break;
      default:  // other types only print their line
        break;
    }

    params.SetValues("R1", vcl::DateToStr(FImovel.DataMvto));
    params.SetValues("R2", FImovel.DescrMovimentacao);
    params.SetValues("R3", FImovel.DescrImovel);
    // The column is blank rather than 0 when the line has no quantity that way, as on the type-7
    // line.
    params.SetValues("R4", FImovel.Entrada != 0 ? Numero(std::fabs(FImovel.Entrada)) : "");
    params.SetValues("R5", FImovel.Saida != 0 ? Numero(std::fabs(FImovel.Saida)) : "");
    params.SetValues("R6", Numero(FImovel.Saldo));
    // These grand totals run across all signs: 4 + 2 + 5 = 11 in and 3 out in the tests.
    FEntrada += std::fabs(FImovel.Entrada);
    FSaida += std::fabs(FImovel.Saida);
    RepPrintSection(8);
  }
}

void TSignMovementReport::ImprimirSaldoPlaca() {
  // For sign 1: on properties 2 + 2 - 1 = 3, at the agency 7, total 10.
  FPlaca.SaldoTotal = std::fabs(FPlaca.SaldoImoveis) + std::fabs(FPlaca.SaldoImobiliaria);
  LimparParametros();
  Report()->GetParams().SetValues(
      "P1", "*** Baixas: " + Numero(std::fabs(FPlaca.SaldoPerdidos)) +
                ".       Saldo em Imóveis: " + Numero(std::fabs(FPlaca.SaldoImoveis)) +
                ".       Saldo na Imobiliária: " + Numero(std::fabs(FPlaca.SaldoImobiliaria)) +
                ".       Saldo Total: " + Numero(std::fabs(FPlaca.SaldoTotal)));
  RepPrintSection(12);
}

void TSignMovementReport::LimparParametros() {
  auto& params = Report()->GetParams();
  // Blanking R1 to R7 is what makes the separator section 8 between signs and section 10 print
  // empty fields.
  for (int i = 1; i <= 7; ++i) params.SetValues("R" + std::to_string(i), "");
}

void TSignMovementReport::ImprimirTotal() {
  LimparParametros();
  RepPrintSection(10);
  auto& params = Report()->GetParams();
  params.SetValues("A1", Numero(FEntrada));
  params.SetValues("A2", Numero(FSaida));
  RepPrintSection(13);
}

void TSignMovementReport::ImprimirInterno() {
  dataworks::LiberarAoSair liberar(FCdsPlaca, FCdsPlacaMovimento, FCdsEmpresa, FCdsSaldoSaida,
                                   FCdsSaldoEntrada, FCdsSaldoAquisicao, FCdsSaldoBaixa);
  CarregarParametros();
  caregarDados();
  // With no office row there is no header, no sign and no totals. The early return still releases
  // every dataset through liberar.
  if (FCdsEmpresa->IsEmpty()) return;

  frame::ImprimirCabecalhoEscritorio(Report()->GetParams(), *FCdsEmpresa);
  // n is the progress denominator. i counts the signs printed so far, reaching 3/3 in the tests.
  const int n = FCdsPlaca->RecordCount();
  // The grand totals restart with each run.
  FEntrada = 0;
  FSaida = 0;
  int i = 0;
  FCdsPlaca->First();
  while (!FCdsPlaca->Eof()) {
    ++i;
    ImprimirSaldoAnterior();
    SetDadosPlaca();
    // This section 12 prints the P1 heading just set. ImprimirSaldoPlaca reuses section 12 for the
    // summary.
    RepPrintSection(12);
    FiltrarMovimentos();
    ImprimirMovimentos();
    ImprimirSaldoPlaca();
    LimparParametros();
    // Progress is reported after the summary and before the separator line.
    Report()->CSLShowProgress(i, n);
    FCdsPlaca->Next();
    if (!FCdsPlaca->Eof()) RepPrintSection(8);  // an empty line between signs
  }
  // The totals are printed even when no sign is listed, in which case they are zero.
  ImprimirTotal();
}
