/*
 * Prints the register of persons grouped by role. caregarDados runs one query giving a row per
 * person and group, filtered by pBaixado and pTipoGrupo, and ordenar sorts it by group and then
 * code or name. ImprimirInterno prints section 8 once, then for each row ImprimirGrupo closes the
 * previous group (section 11) and heads the new one (section 9) when the group code changes, and
 * ImprimirPessoa prints the person's line (section 10). FOldPessoa carries the previous row's
 * person code so that a repeated person drops the document number.
 */
#include "reports/properties/person_list/person_list_report.h"

#include <iterator>

#include "frame/integer_text.h"
#include "frame/listing_loop.h"
#include "frame/nrw_base_dll_reg.h"
#include "frame/ordering.h"
#include "host/dataworks/sql.h"
#include "host/vcl/convert.h"
#include "host/vcl/strings.h"
#include "reports/properties/common/listing_common.h"

NRW_REGISTER_REPORT(TPersonListReport);

namespace {

// One row per person and group, with the person's contact of lowest kind
// among kinds 0 to 5; ends with "WHERE 1=1 " so filters append directly.
const char* const kSqlPessoas =
    "SELECT P.CODIGOPESSOAFIN, P.INSCFEDERAL, P.NOME, P.BAIXADO, PC.TIPOCONTATO, "
    "PC.VALOR, PG.TIPOGRUPOPESSOA from PessoaFinanceiro P LEFT JOIN PESSOAGRUPO PG "
    "ON (PG.CODIGOPESSOAFIN = P.CODIGOPESSOAFIN) LEFT JOIN PESSOACONTATO PC ON "
    "(P.CODIGOPESSOAFIN = PC.CODIGOPESSOAFIN AND PC.CODIGOPESSOACONTATO = (SELECT "
    "FIRST 1 T1.CODIGOPESSOACONTATO FROM PESSOACONTATO T1 WHERE T1.CODIGOPESSOAFIN "
    "= P.CODIGOPESSOAFIN AND T1.TIPOCONTATO BETWEEN 0 AND 5 ORDER BY "
    "T1.TIPOCONTATO ASC)) WHERE 1=1 ";

}  // namespace

std::string TPersonListReport::Versao() { return "[versao: 1.1.85.0]"; }

std::string TPersonListReport::DescricaoTipo(int tipo) {
  static const char* const kGrupos[] = {
      "Angariador(a)", "Proprietário(a)", "Inquilino(a)", "Interessado(a)",
      "Agenda",        "Sindico(a)",      "Construtora",  "Indicador",
      "Parceiro(a)",   "Cartorio",        "Fiador(a)",    "Seguradora"};
  // Codes outside 0 to 11, such as 12 or -1, give empty text.
  if (tipo < 0 || tipo >= static_cast<int>(std::size(kGrupos))) return "";
  return kGrupos[tipo];
}

std::string TPersonListReport::DescricaoContato(int tipo, const std::string& valor) {
  static const char* const kContatos[] = {"Celular",         "Celular Comercial",
                                          "Telefone Residencial", "Telefone Comercial",
                                          "Telefone Recado", "Fax"};
  // A value that is empty or only blanks gets no kind caption though the value itself still
  // prints; a person with no contact of kind 0 to 5 reads as empty here too.
  if (vcl::Trim(valor).empty()) return "";
  if (tipo < 0 || tipo >= static_cast<int>(std::size(kContatos))) return "";
  return kContatos[tipo];
}

void TPersonListReport::caregarDados() {
  auto& params = Report()->GetParams();
  std::string sql = kSqlPessoas;
  dataworks::AcrescentarFiltroIntervalo(sql, "P.BAIXADO", params.GetValues("pBaixado"));
  dataworks::AcrescentarFiltroIntervalo(sql, "PG.TIPOGRUPOPESSOA", params.GetValues("pTipoGrupo"));
  FCDS = dataworks::ExecutarSQL(sql, {}, true, false, -1, "", nullptr, true);
}

void TPersonListReport::ordenar() {
  // Inteiro has no default, so a blank or non-integer pOrdenar raises; this runs before section 8,
  // so nothing is printed. 0 and 1 pick the listed orders, and the tests run 2 with the query's
  // own order.
  frame::OrdenarPor(*FCDS, frame::Inteiro(RepParam("pOrdenar")),
                    {"TIPOGRUPOPESSOA;CODIGOPESSOAFIN", "TIPOGRUPOPESSOA;NOME;CODIGOPESSOAFIN"});
}

void TPersonListReport::ImprimirGrupo(bool primeira) {
  if (!primeira) Report()->RepPrintSection(11);
  // A person with no group reads as 0 here, sharing group 0's caption.
  const int grupo = FCDS->FieldByName("TIPOGRUPOPESSOA").AsInteger();
  Report()->GetParams().SetValues("pGrupoPessoa", DescricaoTipo(grupo));
  // Group 0, and persons with no group, get no heading section.
  if (grupo != 0) Report()->RepPrintSection(9);
}

void TPersonListReport::ImprimirPessoa(bool primeira) {
  auto& params = Report()->GetParams();
  const int pessoa = FCDS->FieldByName("CODIGOPESSOAFIN").AsInteger();
  // The previous person is compared across group changes too, so a person ending one group and
  // starting the next prints as a continuation.
  if (!primeira && pessoa == FOldPessoa) {
    // The same person again: the name stays, the document is not repeated.
    params.SetValues("pInscfederal", "");
    // pCodigoPessoaFin is set nowhere else in this report.
    params.SetValues("pCodigoPessoaFin", "");
  } else {
    params.SetValues("pPessoa", vcl::FormatFloat("00000", pessoa) + " - " +
                                    FCDS->FieldByName("NOME").AsString());
    params.SetValues("pInscfederal", FCDS->FieldByName("INSCFEDERAL").AsString());
  }
  const std::string valor = FCDS->FieldByName("VALOR").AsString();
  params.SetValues("pTipoContato",
                   DescricaoContato(FCDS->FieldByName("TIPOCONTATO").AsInteger(), valor));
  params.SetValues("pValor", valor);
  Report()->RepPrintSection(10);
}

void TPersonListReport::ImprimirInterno() {
  dataworks::LiberarAoSair liberar(FCDS);
  caregarDados();
  if (FCDS->IsEmpty()) return;

  ordenar();
  int grupo_anterior = 0;
  // Reset before the loop; primeira guards the first row, so a first person coded 0 still prints
  // in full.
  FOldPessoa = 0;
  Report()->RepPrintSection(8);

  vcl::TField& grupo = FCDS->FieldByName("TIPOGRUPOPESSOA");
  vcl::TField& pessoa = FCDS->FieldByName("CODIGOPESSOAFIN");
  bool primeira = true;
  frame::ImprimirLinhas(*Report(), *FCDS, [&] {
    // primeira forces the first ImprimirGrupo even for group 0, whose code equals grupo_anterior's
    // start value.
    if (primeira || grupo.AsInteger() != grupo_anterior) ImprimirGrupo(primeira);
    ImprimirPessoa(primeira);
    grupo_anterior = grupo.AsInteger();
    FOldPessoa = pessoa.AsInteger();
    primeira = false;
  });
}
