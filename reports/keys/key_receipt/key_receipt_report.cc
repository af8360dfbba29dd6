/*
 * Prints the day's key hand-over receipts. ImprimirInterno first copies the report parameters into
 * fields, then runs three queries into datasets owned by the object, prints the heading from the
 * office dataset and finally walks the hand-out dataset. The parameters must be loaded before the
 * queries, because SQLChaveMovimento builds its conditions from them. The hand-out cursor is
 * shared: ImprimirProtocolos advances it, PularRespondidos and MovimentoRespondido test the
 * current row against the full movement list, and ImprimirChave reads its fields, so each of them
 * works on whatever row the cursor is on. Values reach the layout only through report parameters
 * set before each RepPrintSection call.
 */
#include "reports/keys/key_receipt/key_receipt_report.h"

#include <cstdint>

#include "frame/integer_text.h"
#include "frame/nrw_base_dll_reg.h"
#include "host/dataworks/sql.h"
#include "host/toolworks/toolworks.h"
#include "host/typeworks/typeworks.h"
#include "host/vcl/convert.h"
#include "host/vcl/strings.h"
#include "reports/common/property_description.h"
#include "reports/keys/common/key_movement_tables.h"

namespace {

// Layout section numbers, in the order they print for each key; kSecaoFechamento prints once per
// receipt.
constexpr int kSecaoImovelTitulo = 8;
constexpr int kSecaoImovel = 9;
constexpr int kSecaoChave = 10;
constexpr int kSecaoFechamento = 11;

// Movement types that answer a hand-out.
constexpr int kRetorno = 2;
constexpr int kBaixa = 3;

// A null field pointer reads as an empty string instead of being dereferenced.
std::string Texto(const vcl::TField* field) {
  return field ? field->AsString() : std::string();
}

}  // namespace

// Static, so the version can be read from the class without running a report.
std::string TKeyReceiptReport::Versao() { return "[versao: 1.0.0.0]"; }

// The order matters: the filters must be in the fields before the SQL is built. The empty check
// comes before the heading, so a day with no hand-outs sets no parameter at all. A result whose
// rows are all answered still sets the heading, but it prints no section.
void TKeyReceiptReport::ImprimirInterno() {
  // The datasets go whether the printing ends normally or raises.
  dataworks::LiberarAoSair liberar(FCdsChaveMovimento, FCdsMovimentoCompleto, FCdsEmpresa);
  CarregarParametros();
  caregarDados();
  if (FCdsChaveMovimento->IsEmpty()) return;

  imprimirNomeEmpresa();
  FCdsChaveMovimento->First();
  ImprimirProtocolos();
}

void TKeyReceiptReport::CarregarParametros() {
  // A parameter that is not a plain integer (blank, "x", " 101", "5 ") falls back to the default.
  // For the user, that default of -1 means every user, because user 0 is a real filter value.
  FCodigoEscrit = frame::InteiroOuPadrao(RepParam("pCodigoEscrit"), 0);
  FCodigoImovel = frame::InteiroOuPadrao(RepParam("pCodigoImovel"), 0);
  // An empty or unreadable date raises here, before any query runs.
  FDataSaida = vcl::StrToDate(vcl::Trim(RepParam("pDataMovimento")));
  FCodigoUsuario = frame::InteiroOuPadrao(RepParam("pCodigoUsuario"), -1);
  FCodigoPessoa = frame::InteiroOuPadrao(RepParam("pCodigoPessoaFin"), 0);
  FNomePessoa = vcl::Trim(RepParam("pNomePes"));
  FFiltro = vcl::Trim(RepParam("pFiltro"));
}

// A failed query must not pass for an empty day: the engine's error goes on
// to the host, and ImprimirInterno releases whatever was fetched.
void TKeyReceiptReport::caregarDados() {
  // One office value serves all three queries; the hand-out query also binds the date as its
  // second positional parameter.
  const vcl::Variant escritorio = static_cast<int64_t>(FCodigoEscrit);
  FCdsChaveMovimento = dataworks::ExecutarSQL(SQLChaveMovimento(),
                                              {escritorio, vcl::DateTimeValue{FDataSaida}});
  FCdsMovimentoCompleto = dataworks::ExecutarSQL(SQLMovimentoCompleto(), {escritorio});
  FCdsEmpresa = dataworks::ExecutarSQL(SQLEmpresa(), {escritorio});
}

// Builds the hand-out query. Column 9, NOMEPESSOA, is the typed name when it is not blank after
// trimming, otherwise the registered person's name. With no person and a blank or absent typed
// name it stays null.
std::string TKeyReceiptReport::SQLChaveMovimento() const {
  std::string sql =
      "select   CHM.CODIGOESCRIT,   CHM.CODIGOIMOVEL,   CHM.CODIGOCHAVE,   "
      "CHM.SEQ,   CHM.TIPOMOVIMENTO,   CHM.DATAMOVIMENTO,   "
      "CHM.CODIGOUSUARIO,   CHM.CODIGOPESSOAFIN,   case when "
      "Trim(CHM.NOMEPESSOA) <> '' then CHM.NOMEPESSOA else PES.NOME end "
      "NOMEPESSOA,   PES.TIPOINSCFEDERAL,   PES.INSCFEDERAL,   "
      "CHM.OBSERVACAO,   USU.NOMEUSUARIOCOMPL,   VEN.CODIGOENDERECO,   "
      "VEN.CODIGOMUNICIPIO,   VEN.ENDERECO1,   VEN.ENDERECO2,   VEN.CEP,   "
      "VEN.COMPLEMENTO,   VEN.DSTIPOLOGRADORO,   VEN.NOMELOGRADORO,   "
      "VEN.CODIGOBAIRRO,   VEN.NOMEBAIRRO,   VEN.NOMEMUNICIPIO,   "
      "VEN.SIGLAESTADO,   IMO.NRENDERECO,   IMO.COMPLEMENTO COMPLEMENTOIMO,   "
      "TPI.DSTPIMOVEL,   CHA.REFERENCIA,   CHA.CODIGOLOCALCHAVE,   "
      "LCH.QUADRO,   LCH.COLUNA,   LCH.LINHA,   LCH.DESCRICAO from ";
  // The shared join supplies the aliases CHM, PES, USU, VEN, IMO and TPI used in the column list
  // above.
  sql += keys::kSQLMovimentosComImovel;
  sql +=
      " left outer join "
      "IMOVELCHAVE CHA on CHM.CODIGOESCRIT = CHA.CODIGOESCRIT and "
      "CHM.CODIGOIMOVEL = CHA.CODIGOIMOVEL and CHM.CODIGOCHAVE = "
      "CHA.CODIGOCHAVE left outer join LOCALCHAVE  LCH ON CHA.CODIGOLOCALCHAVE "
      "= LCH.CODIGOLOCALCHAVE ";
  // Office and day always apply, whichever branch follows.
  sql += "where CHM.CODIGOESCRIT = :pCODIGOESCRIT ";
  sql += "  and CHM.DATAMOVIMENTO = :pDataMovimento ";
  if (!vcl::Trim(FFiltro).empty()) {
    // The free condition replaces every other filter. Enclosed, an "or" in
    // it cannot reach past the office and the day above.
    sql += "  and (";
    sql += FFiltro;
    sql += ")";
  } else {
    // Without a free condition only hand-outs are fetched; returns and write-offs are excluded
    // here.
    const int saida =
        typeworks::THelperEnumInt::TnTipoMovimento(typeworks::TnTipoMovimento::tmSaida);
    sql += "  and CHM.TIPOMOVIMENTO = " + vcl::IntToStr(saida) + " ";
    if (!vcl::Trim(FNomePessoa).empty()) {
      // Both sides are uppercased and the name goes in as a literal built by ValorParaSQL. For
      // example, " silva " was trimmed to "silva", so the pattern is '%SILVA%', which matches
      // "José da Silva".
      sql += " and (upper(CHM.NOMEPESSOA) like upper(";
      sql += dataworks::ValorParaSQL(vcl::UpperAscii("%" + FNomePessoa + "%"));
      sql += ")) ";
    }
    // Zero, or a code that did not parse, means any property.
    if (FCodigoImovel > 0) {
      sql += "   and CHM.CODIGOIMOVEL  = " +
             dataworks::ValorParaSQL(static_cast<int64_t>(FCodigoImovel));
    }
    if (FCodigoPessoa > 0) {
      sql += "   and CHM.CODIGOPESSOAFIN  = " +
             dataworks::ValorParaSQL(static_cast<int64_t>(FCodigoPessoa));
    }
    // The test is >= 0 rather than > 0, so user 0 can be selected; the -1 default skips the
    // filter.
    if (FCodigoUsuario >= 0) {
      sql += "   and CHM.CODIGOUSUARIO  = " +
             dataworks::ValorParaSQL(static_cast<int64_t>(FCodigoUsuario));
    }
  }
  // This sorts by taker name, then office, property and key. ImprimirProtocolos groups
  // neighbouring rows, so receipts follow this order. The user is not a sort key: one taker served
  // by two users alternately by key order gets one receipt per run.
  sql += " order by 9, 1, 2, 3";
  return sql;
}

// Every movement of the office on every day, ordered by key and SEQ. A hand-out's successor may
// fall on a later day, as with a write-off two days later.
std::string TKeyReceiptReport::SQLMovimentoCompleto() const {
  return "select    ICM.CODIGOESCRIT,    ICM.CODIGOIMOVEL,    ICM.CODIGOCHAVE,    "
         "ICM.SEQ,    ICM.TIPOMOVIMENTO from IMOVELCHAVEMOVIMENTO ICM where "
         "ICM.CODIGOESCRIT = :pCODIGOESCRIT order by "
         "ICM.CODIGOESCRIT,ICM.CODIGOIMOVEL,ICM.CODIGOCHAVE,ICM.SEQ";
}

// The office's own person row, since the office code equals the person code. The inner join with
// ESCRITORIO drops the row when the office record is absent, while the left joins only leave
// address or configuration columns null.
std::string TKeyReceiptReport::SQLEmpresa() const {
  return "select   PES.CODIGOPESSOAFIN,   PES.NOME,   VEN.NOMEMUNICIPIO,   "
         "VEN.SIGLAESTADO,   PES.INSCFEDERAL,   CFG.DIASDEVOLUCAOCHAVE from "
         "PessoaFinanceiro PES join ESCRITORIO  EMP on EMP.CODIGOESCRIT = "
         "PES.CODIGOPESSOAFIN left outer join PESSOAENDERECO PEN on "
         "PEN.CODIGOPESSOAFIN = PES.CODIGOPESSOAFIN left outer join VENDERECO VEN "
         "on VEN.CODIGOENDERECO = PEN.CODIGOENDERECO left outer join "
         "EMPRESACONFIGURACAO CFG on CFG.CODIGOESCRIT = PES.CODIGOPESSOAFIN  "
         "where PES.CODIGOPESSOAFIN = :pCodigoEscrit  order by PES.CODIGOPESSOAFIN";
}

// The heading of every receipt, from the office's first row. An office
// without its own row prints its code 0000 and empty texts; without a
// configured number of days the keys are due back the same day.
void TKeyReceiptReport::imprimirNomeEmpresa() {
  // Both lambdas below guard against a missing row and a null field pointer.
  auto* emp = PegarMapa<TMapEmpresa>(FCdsEmpresa.get());
  FCdsEmpresa->First();
  const bool temLinha = !FCdsEmpresa->IsEmpty();
  auto texto = [&](const vcl::TField* field) {
    return temLinha ? Texto(field) : std::string();
  };
  auto inteiro = [&](const vcl::TField* field) {
    return temLinha && field ? field->AsInteger() : 0;
  };

  auto& params = Report()->GetParams();
  // "0000" pads the code to four digits, so office 1 prints as "0001".
  params.SetValues("pNomeEmpresa", vcl::FormatFloat("0000", inteiro(emp->CODIGOPESSOAFIN)) +
                                       " " + texto(emp->NOME));
  // Capitalize turns "SÃO PAULO" into "São Paulo".
  params.SetValues("pCidade", toolworks::Capitalize(texto(emp->NOMEMUNICIPIO)));
  params.SetValues("pUF", texto(emp->SIGLAESTADO));
  params.SetValues("pInscrFederal", "CNPJ: " + texto(emp->INSCFEDERAL));
  // The due date is the day plus the configured days: 10/03/2026 + 3 = 13/03/2026. A null or
  // absent setting adds 0.
  params.SetValues("pDataHoraDevolucao",
                   vcl::DateToStr(FDataSaida + inteiro(emp->DIASDEVOLUCAOCHAVE)));
}

// The successor key copies the current row with SEQ + 1. Locate moves FCdsMovimentoCompleto's
// cursor, and TIPOMOVIMENTO is read from the row it lands on. For example, key 1 SEQ 1 followed by
// SEQ 2 of type 2 is answered. A key whose SEQ 2 is another hand-out, or a SEQ 7 with no SEQ 8, is
// not.
bool TKeyReceiptReport::MovimentoRespondido() {
  auto* chm = PegarMapa<TMapChaveMovimento>(FCdsChaveMovimento.get());
  auto* completo = PegarMapa<TMapCompleto>(FCdsMovimentoCompleto.get());
  const vcl::VariantArray sucessor = {
      static_cast<int64_t>(chm->CODIGOESCRIT->AsInteger()),
      static_cast<int64_t>(chm->CODIGOIMOVEL->AsInteger()),
      static_cast<int64_t>(chm->CODIGOCHAVE->AsInteger()),
      static_cast<int64_t>(chm->SEQ->AsInteger()) + 1};
  if (!FCdsMovimentoCompleto->Locate("CODIGOESCRIT;CODIGOIMOVEL;CODIGOCHAVE;SEQ", sucessor))
    return false;
  const int tipo = completo->TIPOMOVIMENTO->AsInteger();
  return tipo == kRetorno || tipo == kBaixa;
}

// Eof is tested first, so MovimentoRespondido never reads fields past the last row.
void TKeyReceiptReport::PularRespondidos() {
  while (!FCdsChaveMovimento->Eof() && MovimentoRespondido()) FCdsChaveMovimento->Next();
}

// Sections 8, 9 and 10 of the current key, then the closing values of its
// receipt (section 11 shows those of the receipt's last key).
void TKeyReceiptReport::ImprimirChave() {
  auto* chm = PegarMapa<TMapChaveMovimento>(FCdsChaveMovimento.get());
  auto& params = Report()->GetParams();

  // Property 42 of the tests prints as "00042 APARTAMENTO RUA DAS FLORES, 100 - CENTRO - SÃO
  // PAULO/SP".
  params.SetValues("pImovel", reports::MontarDescrImovel(*chm, reports::kSeparadoresChaves));
  RepPrintSection(kSecaoImovelTitulo);
  RepPrintSection(kSecaoImovel);

  // Column then row of the board, e.g. "1 | CH-1 | Quadro: 3 x 4" for key 1 at column 3, row 4.
  params.SetValues("pChave", Texto(chm->CODIGOCHAVE) + " | " + Texto(chm->REFERENCIA) +
                                 " | Quadro: " + Texto(chm->COLUNA) + " x " +
                                 Texto(chm->LINHA));
  RepPrintSection(kSecaoChave);

  const std::string inscricao = Texto(chm->INSCFEDERAL);
  const vcl::TDateTime data = chm->DATAMOVIMENTO->AsDateTime();
  params.SetValues("pCodUsuario", Texto(chm->CODIGOUSUARIO));
  params.SetValues("pNomeUsuario", Texto(chm->NOMEUSUARIOCOMPL));
  // A null name (no typed name and no registered person) prints the user's full name instead.
  params.SetValues("pNomePes", chm->NOMEPESSOA->IsNull() ? Texto(chm->NOMEUSUARIOCOMPL)
                                                         : Texto(chm->NOMEPESSOA));
  // The " - " separator appears only when the tax number is not blank, so takers without one print
  // nothing after the name.
  params.SetValues("pDocumento", vcl::Trim(inscricao).empty() ? "" : " - " + inscricao);
  params.SetValues("pDia", vcl::IntToStr(vcl::DayOf(data)));
  // The full month name is capitalized, giving "Março" for March.
  params.SetValues("pMes", toolworks::Capitalize(vcl::FormatDateTime("mmmm", data)));
  params.SetValues("pAno", vcl::IntToStr(vcl::YearOf(data)));
}

// One receipt per run of consecutive printed hand-outs with the same taker
// name and user. Answered hand-outs print nothing and do not split a receipt:
// each printed key is compared with the next printed one, and every receipt
// closes with section 11 and a page end after its last printed key.
void TKeyReceiptReport::ImprimirProtocolos() {
  // total counts every fetched row, answered ones included. With four hand-outs of which two are
  // answered, progress reads 1/4 and 2/4.
  auto* chm = PegarMapa<TMapChaveMovimento>(FCdsChaveMovimento.get());
  const int total = FCdsChaveMovimento->RecordCount();
  int n = 0;
  FCdsChaveMovimento->First();
  // Skipping before the loop lets a leading answered row neither print nor open a receipt.
  PularRespondidos();
  while (!FCdsChaveMovimento->Eof()) {
    // Taker and user are captured before Next, because chm's fields then show the following row.
    const std::string tomador = chm->NOMEPESSOA->AsString();
    const int usuario = chm->CODIGOUSUARIO->AsInteger();
    ++n;
    ImprimirChave();
    Report()->CSLShowProgress(n, total);

    // After Next and the skip, the cursor sits on the next printed hand-out or at the end. For
    // takers 100, 100, 101 with the middle key answered, key 1 is compared with key 3 and the
    // receipt closes.
    FCdsChaveMovimento->Next();
    PularRespondidos();
    // At Eof the current receipt always closes, so the last receipt gets its section 11 and page
    // end.
    const bool mesmoRecibo = !FCdsChaveMovimento->Eof() &&
                             chm->NOMEPESSOA->AsString() == tomador &&
                             chm->CODIGOUSUARIO->AsInteger() == usuario;
    if (!mesmoRecibo) {
      RepPrintSection(kSecaoFechamento);
      RepEndOfPage(true);
    }
  }
}

NRW_REGISTER_REPORT(TKeyReceiptReport);
