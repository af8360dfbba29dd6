/*
 * Builds the listing of owners with the properties they answer for. caregarDados fills FCDS with
 * the office's owner links whose IP.RESPONSAVEL and IP.TIPOVINCULO are both '1', narrowed by owner
 * and category ranges, and ordenar sorts it by pOrdenar. ImprimirInterno then walks the rows,
 * comparing each row's owner code with the previous one to decide where an owner block starts.
 * ImprimirImovel prints one or two section-8 lines per row through ImprimirLinha, which clears
 * pProprietario after each so the name shows once per block. An empty result returns before
 * anything, the office heading included, is printed.
 */
#include "reports/properties/owner_properties/owner_properties_report.h"

#include "frame/integer_text.h"
#include "frame/listing_loop.h"
#include "frame/nrw_base_dll_reg.h"
#include "frame/ordering.h"
#include "host/dataworks/sql.h"
#include "host/vcl/convert.h"
#include "host/vcl/strings.h"
#include "reports/properties/common/listing_common.h"

NRW_REGISTER_REPORT(TOwnerPropertiesReport);

namespace {

// Responsible owner links of the office's properties; ends with one blank.
const char* const kSqlProprietarios =
    "SELECT PRO.CODIGOPESSOAFIN, PRO.NOME, IP.RESPONSAVEL, IP.TIPOVINCULO, "
    "I.NEGOCIACAO , TPI.TIPOIMOVEL, IV.VLRLOCACAO, IV.VLRVENDA, IP.CODIGOIMOVEL, "
    "TPI.TIPOIMOVEL ,COALESCE(E.ENDERECO1, '')||', '|| COALESCE(I.NRENDERECO, "
    "'')||' '|| COALESCE(E.COMPLEMENTO, '')||' '||COALESCE(I.COMPLEMENTO,'')||' - "
    "'|| COALESCE(E.ENDERECO2, '') ENDERECO from PessoaFinanceiro PRO JOIN "
    "IMOVELPESSOA IP ON PRO.CODIGOPESSOAFIN = IP.CODIGOPESSOAFIN JOIN IMOVEL I ON "
    "IP.CODIGOESCRIT = I.CODIGOESCRIT and IP.CODIGOIMOVEL = I.CODIGOIMOVEL JOIN "
    "TPIMOVEL TPI ON I.CODIGOTPIMOVEL = TPI.CODIGOTPIMOVEL LEFT JOIN IMOVELVALORES "
    "IV ON I.CODIGOESCRIT = IV.CODIGOESCRIT and I.CODIGOIMOVEL = IV.CODIGOIMOVEL "
    "LEFT JOIN VENDERECO E ON I.CODIGOENDERECO = E.CODIGOENDERECO WHERE "
    "I.CODIGOESCRIT = :pCodigoEscrit AND (((IP.RESPONSAVEL = '1') AND "
    "(IP.TIPOVINCULO = '1'))) ";

}  // namespace

std::string TOwnerPropertiesReport::Versao() { return "[versao: 1.0.0.0]"; }

void TOwnerPropertiesReport::caregarDados() {
  std::string sql = kSqlProprietarios;
  // Each range filter is appended after the base query's trailing blank; the tests show a blank
  // parameter selecting everything and "0-1" selecting types 0 and 1.
  dataworks::AcrescentarFiltroIntervalo(sql, "PRO.CODIGOPESSOAFIN", RepParam("pCodigoProprietario"));
  dataworks::AcrescentarFiltroIntervalo(sql, "TPI.TIPOIMOVEL", RepParam("pCodigoCategorias"));
  // A missing or non-numeric office code becomes 0 instead of raising.
  const int64_t codigo_escrit = frame::InteiroOuPadrao(RepParam("pCodigoEscrit"), 0);
  FCDS = dataworks::ExecutarSQL(sql, {codigo_escrit}, true, false, -1, "", nullptr, true);
}

void TOwnerPropertiesReport::ordenar() {
  frame::OrdenarPor(*FCDS, frame::InteiroOuPadrao(RepParam("pOrdenar"), 0),
                    {"CODIGOPESSOAFIN;CODIGOIMOVEL", "NOME;CODIGOPESSOAFIN;CODIGOIMOVEL",
                     "CODIGOIMOVEL", "ENDERECO;CODIGOIMOVEL"});
}

std::string TOwnerPropertiesReport::DescricaoTipoImovel(int tipo) {
  switch (tipo) {
    case 0: return "Casa e Sobrado";
    case 1: return "Apartamento";
    case 2: return "Comercial/Industrial";
    case 3: return "Terreno";
    case 4: return "Rural";
    default: return "";
  }
}

void TOwnerPropertiesReport::ImprimirLinha(const char* negocio, const char* coluna_valor) {
  auto& params = Report()->GetParams();
  params.SetValues("pNegocio", negocio);
  // Thousands grouping and two decimals: the tests see 1234567.5 printed as 1.234.567,50 under the
  // separators they run with.
  params.SetValues("pValor", vcl::FormatFloat("#,##0.00", FCDS->FieldByName(coluna_valor).AsFloat()));
  Report()->RepPrintSection(8);
  // Cleared after each printed line so later lines of the same owner leave the name column empty;
  // only a new owner block in ImprimirImovel sets it again.
  params.SetValues("pProprietario", "");
}

void TOwnerPropertiesReport::ImprimirImovel(bool novo_proprietario) {
  auto& params = Report()->GetParams();
  if (novo_proprietario) {
    // Section 9 closes the previous owner's block, so it is skipped on the first record.
    if (FCDS->RecNo() != 1) Report()->RepPrintSection(9);
    params.SetValues("pProprietario",
                     vcl::FormatFloat("00000", FCDS->FieldByName("CODIGOPESSOAFIN").AsFloat()) +
                         " - " + FCDS->FieldByName("NOME").AsString());
  }
  // Only codes 0 to 4 have captions; any other type prints an empty caption.
  params.SetValues("pTipoImovel", DescricaoTipoImovel(FCDS->FieldByName("TIPOIMOVEL").AsInteger()));
  params.SetValues("pImovel", vcl::PadRight(FCDS->FieldByName("CODIGOIMOVEL").AsString() + " - " +
                                                FCDS->FieldByName("ENDERECO").AsString(),
                                            50));
  // 0 is sale, 1 rent, 2 both; any other value prints nothing, so a name just set in pProprietario
  // stays for the next printed line unless another owner's block replaces it first.
  switch (FCDS->FieldByName("NEGOCIACAO").AsInteger()) {
    case 0:
      ImprimirLinha("Venda", "VLRVENDA");
      break;
    case 1:
      ImprimirLinha("Locação", "VLRLOCACAO");
      break;
    case 2:
      // The rent line under the sale line shows only the negotiation and value.
      ImprimirLinha("Venda", "VLRVENDA");
      params.SetValues("pTipoImovel", "");
      params.SetValues("pImovel", "");
      ImprimirLinha("Locação", "VLRLOCACAO");
      break;
    default:
      break;  // nothing printed; the owner's name waits for the next line
  }
}

void TOwnerPropertiesReport::ImprimirInterno() {
  // Releases FCDS whenever ImprimirInterno returns, the empty-result return and a raised error
  // included.
  dataworks::LiberarAoSair liberar(FCDS);
  caregarDados();
  if (FCDS->IsEmpty()) return;

  ordenar();
  properties::ImprimirNomeEmpresa(*this);
  // Starting at 0 means an owner coded 0 on the first row is not taken as new: no name is set and
  // no section 9 is printed for it.
  int proprietario_anterior = 0;
  vcl::TField& codigo_pessoa = FCDS->FieldByName("CODIGOPESSOAFIN");
  frame::ImprimirLinhas(*Report(), *FCDS, [&] {
    const int proprietario = codigo_pessoa.AsInteger();
    ImprimirImovel(proprietario != proprietario_anterior);
    proprietario_anterior = proprietario;
  });
}
