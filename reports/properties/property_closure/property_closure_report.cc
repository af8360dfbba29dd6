/*
 * Prints the write-off and reactivation history of one property. ImprimirInterno reads
 * pCodigoEscrit and pCodigoImovel, runs the merged history query and stops if it is empty.
 * Otherwise SetDadosImovel fills the heading from the property query, CarregarUsuarios loads the
 * users occurring in the history into a dataset indexed by CODIGOUSUARIO, and each history row
 * goes through SetDados, which resolves its reason text and user name, before section 8.
 * LiberarAoSair holds all three datasets from the start, so each is released however the method
 * exits.
 */
#include "reports/properties/property_closure/property_closure_report.h"

#include "frame/integer_text.h"
#include "frame/listing_loop.h"
#include "frame/nrw_base_dll_reg.h"
#include "host/dataworks/sql.h"
#include "host/toolworks/toolworks.h"
#include "host/vcl/convert.h"
#include "host/vcl/datetime.h"
#include "host/vcl/variant.h"

NRW_REGISTER_REPORT(TPropertyClosureReport);

namespace {

// Reason codes 0 to 2 have captions; any other code, negative included, prints empty.
std::string DescricaoMotivo(int tipo_motivo) {
  switch (tipo_motivo) {
    case 0: return "Mudança de Imobiliária";
    case 1: return "Renegociação";
    case 2: return "Outros";
    default: return "";
  }
}

}  // namespace

std::string TPropertyClosureReport::Versao() { return "[versao: 1.1.86.0]"; }

std::string TPropertyClosureReport::SQLBaixaReativacao() {
  // Both branches share their column order, so ORDER BY 5 sorts the union by DATAMVTO, the
  // write-off or reactivation date, and TIPO tells which table a row came from.
  return "SELECT CODIGOESCRIT , CODIGOIMOVEL , 'Baixa' AS TIPO , TIPOMOTIVO , DATABAIXA "
    "AS DATAMVTO , DATAHORAALTER , OBS , CODIGOUSUARIO FROM IMOVELBAIXA WHERE "
    "CODIGOESCRIT = :pCodigoEscrit AND CODIGOIMOVEL = :pCodigoImovel UNION ALL "
    "SELECT CODIGOESCRIT , CODIGOIMOVEL , 'Reativação' AS TIPO , TIPOMOTIVO , "
    "DATAREATIVACAO AS DATAMVTO , DATAHORAALTER , OBS , CODIGOUSUARIO FROM "
    "IMOVELREATIVACAO WHERE CODIGOESCRIT = :pCodigoEscrit AND CODIGOIMOVEL = "
    ":pCodigoImovel ORDER BY 5";
}

std::string TPropertyClosureReport::SQLImovel() {
  return "SElECT IM.CODIGOIMOVEL, COALESCE(TI.DSTPIMOVEL, '') AS DSIMOVEL, "
    "COALESCE(VE.DSTIPOLOGRADORO, '') || ' ' || COALESCE(VE.NOMELOGRADORO, '') || "
    "', ' || COALESCE(IM.NRENDERECO, '') || ' ' || COALESCE(VE.COMPLEMENTO, '') || "
    "' ' || COALESCE(IM.COMPLEMENTO, '') || ' - ' || COALESCE(VE.NOMEBAIRRO, '') "
    "|| ' ' || COALESCE(VE.NOMEMUNICIPIO, '') || ' - ' || COALESCE(VE.SIGLAESTADO, "
    "'') || ' - ' || COALESCE(EP.NOMEEMPRE, '') AS EDIMOVEL FROM IMOVEL IM LEFT "
    "JOIN TPIMOVEL TI ON TI.CODIGOTPIMOVEL = IM.CODIGOTPIMOVEL LEFT JOIN VENDERECO "
    "VE ON VE.CODIGOENDERECO = IM.CODIGOENDERECO LEFT JOIN EMPREENDIMENTO EP ON "
    "EP.CODIGOESCRIT = IM.CODIGOESCRIT AND EP.CODIGOEMPREEND = IM.CODIGOEMPREEND "
    "WHERE IM.CODIGOESCRIT =:pCodigoEscrit AND IM.CODIGOIMOVEL =:pCodigoImovel";
}

std::string TPropertyClosureReport::SQLUsuario(const std::string& pCodigoUsuario) {
  // The list goes in as text: "5,7" gives IN (5,7).
  return "SELECT CODIGOUSUARIO, NOMEUSUARIO FROM USUARIO WHERE CODIGOUSUARIO IN (" +
         pCodigoUsuario + ")";
}

void TPropertyClosureReport::CarregarParametros() {
  // Missing or non-numeric codes become 0.
  FCodigoEscrit = frame::InteiroOuPadrao(RepParam("pCodigoEscrit"), 0);
  FCodigoImovel = frame::InteiroOuPadrao(RepParam("pCodigoImovel"), 0);
}

void TPropertyClosureReport::SetDadosImovel() {
  FCurImovel = dataworks::ExecutarSQL(SQLImovel(), {int64_t{FCodigoEscrit}, int64_t{FCodigoImovel}},
                                      true, false, -1, "", nullptr, true);
  // A property row that is missing reads as code 0 and empty texts.
  const bool vazio = FCurImovel->IsEmpty();
  const int codigo = vazio ? 0 : FCurImovel->Fields(0).AsInteger();
  const std::string descricao = vazio ? "" : FCurImovel->Fields(1).AsString();
  const std::string endereco = vazio ? "" : FCurImovel->Fields(2).AsString();
  auto& params = Report()->GetParams();
  // Code 7 prints as "0007 - " followed by the description; a missing property gives "0000 - ".
  params.SetValues("pDescImovel", vcl::FormatFloat("0000", codigo) + " - " + descricao);
  params.SetValues("pEndereco", endereco);
}

void TPropertyClosureReport::CarregarUsuarios() {
  TBxaReat* mapa = PegarMapa<TBxaReat>(FCdsBaixaReativacao.get());
  std::string codigos;
  // Visits every history row, leaving the cursor past the last one, and joins each row's user code
  // into the comma-separated list.
  for (FCdsBaixaReativacao->First(); !FCdsBaixaReativacao->Eof(); FCdsBaixaReativacao->Next())
    toolworks::Add(codigos, vcl::IntToStr(mapa->CodigoUsuario->AsInteger()), ",", false);
  FCurUsuario = dataworks::ExecutarSQL(SQLUsuario(codigos), {}, true, false, -1, "", nullptr, true);
  // The index on the code is what makes FindKey in SetDados search by user code.
  FCurUsuario->SetIndexFieldNames("CODIGOUSUARIO");
}

void TPropertyClosureReport::SetDados() {
  TBxaReat* mapa = PegarMapa<TBxaReat>(FCdsBaixaReativacao.get());
  const std::string motivo = DescricaoMotivo(mapa->TipoMotivo->AsInteger());
  // A successful FindKey moves FCurUsuario onto the match, so Fields(1) below is that user's
  // NOMEUSUARIO.
  const bool achou = FCurUsuario->FindKey({int64_t{mapa->CodigoUsuario->AsInteger()}});

  auto& params = Report()->GetParams();
  params.SetValues("pData",
                   mapa->DataMvto->IsNull() ? "" : vcl::DateToStr(mapa->DataMvto->AsDateTime()));
  params.SetValues("pTipo", mapa->Tipo->AsString());
  params.SetValues("pMotivo", motivo);
  params.SetValues("pObservacao", mapa->Obs->AsString());
  // Never the previous line's user: a user not found prints no name.
  params.SetValues("pUsuario", achou ? FCurUsuario->Fields(1).AsString() : "");
}

void TPropertyClosureReport::ImprimirInterno() {
  dataworks::LiberarAoSair liberar(FCdsBaixaReativacao, FCurUsuario, FCurImovel);
  CarregarParametros();
  FCdsBaixaReativacao =
      dataworks::ExecutarSQL(SQLBaixaReativacao(), {int64_t{FCodigoEscrit}, int64_t{FCodigoImovel}},
                             true, false, -1, "", nullptr, true);
  // An empty history returns before the property and user queries and prints no section, not even
  // 9.
  if (FCdsBaixaReativacao->IsEmpty()) return;

  SetDadosImovel();
  CarregarUsuarios();

  frame::ImprimirLinhas(*Report(), *FCdsBaixaReativacao, [this] {
    SetDados();
    Report()->RepPrintSection(8);
  });
  // Section 9 prints once, after the last history line.
  Report()->RepPrintSection(9);
}
