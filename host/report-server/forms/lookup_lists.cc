/*
 * Keeps every named lookup list in one fixed table and finds one by its name. The fixed sets
 * select one literal row per code from RDB$DATABASE, Firebird's one-row table, joined with union
 * all; the casts on the first branch give the union's NOME and ESCRIT columns their types. Only
 * imoveis, empreendimentos, placas and vistorias set follows_office, so only they are narrowed by
 * the form's office. usuarios has a real ESCRIT and is still limited by the caller's offices, and
 * escritorios gives each office its own code as ESCRIT, so the caller's scope filters the offices
 * themselves. The proprietarios list keeps persons in group 1, the code grupos-pessoa shows as
 * Proprietário(a), so the two must change together; names are built with coalesce so a missing
 * piece, such as an address or a request date, is dropped or replaced instead of making the whole
 * name null.
 */
#include "host/report-server/forms/lookup_lists.h"

namespace reportserver {

namespace {

// Fixed sets of codes (categories, groups, kinds of movement) are written as
// queries too, so that every list is searched and checked the same way.
const LookupList kLists[] = {
    {"escritorios",
     "select E.CODIGOESCRIT as CODIGO, P.NOME as NOME, E.CODIGOESCRIT as ESCRIT "
     "from ESCRITORIO E left join PESSOAFINANCEIRO P on P.CODIGOPESSOAFIN = E.CODIGOESCRIT",
     false, "Nenhum escritório"},
    {"imoveis",
     "select I.CODIGOIMOVEL as CODIGO, "
     "trim(coalesce(V.ENDERECO1, 'Sem endereço') || coalesce(', ' || I.NRENDERECO, '') || "
     "coalesce(' ' || I.COMPLEMENTO, '') || coalesce(' - ' || V.ENDERECO2, '')) as NOME, "
     "I.CODIGOESCRIT as ESCRIT "
     "from IMOVEL I left join VENDERECO V on V.CODIGOENDERECO = I.CODIGOENDERECO",
     true, "Nenhum imóvel"},
    {"empreendimentos",
     "select CODIGOEMPREEND as CODIGO, NOMEEMPRE as NOME, CODIGOESCRIT as ESCRIT "
     "from EMPREENDIMENTO",
     true, "Nenhum empreendimento"},
    {"placas",
     "select P.CODIGOPLACA as CODIGO, "
     "trim(coalesce(T.DESCRICAO, 'Placa') || coalesce(' ' || P.REFERENCIA, '')) as NOME, "
     "P.CODIGOESCRIT as ESCRIT "
     "from PLACA P left join TIPOPLACA T on T.CODIGOTIPOPLACA = P.CODIGOTIPOPLACA",
     true, "Nenhuma placa"},
    {"tipos-placa",
     "select CODIGOTIPOPLACA as CODIGO, DESCRICAO as NOME, cast(null as integer) as ESCRIT "
     "from TIPOPLACA",
     false, "Nenhum tipo de placa"},
    {"tipos-imovel",
     "select CODIGOTPIMOVEL as CODIGO, DSTPIMOVEL as NOME, cast(null as integer) as ESCRIT "
     "from TPIMOVEL",
     false, "Nenhum tipo de imóvel"},
    {"categorias-imovel",
     "select 0 as CODIGO, cast('Casa' as varchar(60)) as NOME, cast(null as integer) as ESCRIT "
     "from RDB$DATABASE union all select 1, 'Apartamento', null from RDB$DATABASE "
     "union all select 2, 'Comercial/Industrial', null from RDB$DATABASE "
     "union all select 3, 'Terreno', null from RDB$DATABASE "
     "union all select 4, 'Rural', null from RDB$DATABASE",
     false, "Nenhuma categoria de imóvel"},
    {"tipos-infraestrutura",
     "select CODIGOTPINFRAEST as CODIGO, DSINFRAESTRU as NOME, cast(null as integer) as ESCRIT "
     "from TPINFRAESTRU",
     false, "Nenhum tipo de infraestrutura"},
    {"tipos-comodo",
     "select 0 as CODIGO, cast('Banheiros' as varchar(60)) as NOME, cast(null as integer) as ESCRIT "
     "from RDB$DATABASE union all select 1, 'Cozinhas', null from RDB$DATABASE "
     "union all select 2, 'Garagens', null from RDB$DATABASE "
     "union all select 3, 'Dormitórios', null from RDB$DATABASE "
     "union all select 4, 'Salas', null from RDB$DATABASE "
     "union all select 5, 'Suítes', null from RDB$DATABASE "
     "union all select 6, 'Áreas de serviço', null from RDB$DATABASE",
     false, "Nenhum tipo de cômodo"},
    {"grupos-pessoa",
     "select 0 as CODIGO, cast('Angariador(a)' as varchar(60)) as NOME, "
     "cast(null as integer) as ESCRIT from RDB$DATABASE "
     "union all select 1, 'Proprietário(a)', null from RDB$DATABASE "
     "union all select 2, 'Inquilino(a)', null from RDB$DATABASE "
     "union all select 3, 'Interessado(a)', null from RDB$DATABASE "
     "union all select 4, 'Agenda', null from RDB$DATABASE "
     "union all select 5, 'Síndico(a)', null from RDB$DATABASE "
     "union all select 6, 'Construtora', null from RDB$DATABASE "
     "union all select 7, 'Indicador', null from RDB$DATABASE "
     "union all select 8, 'Parceiro(a)', null from RDB$DATABASE "
     "union all select 9, 'Cartório', null from RDB$DATABASE "
     "union all select 10, 'Fiador(a)', null from RDB$DATABASE "
     "union all select 11, 'Seguradora', null from RDB$DATABASE",
     false, "Nenhum grupo de pessoas"},
    {"pessoas",
     "select CODIGOPESSOAFIN as CODIGO, NOME as NOME, cast(null as integer) as ESCRIT "
     "from PESSOAFINANCEIRO",
     false, "Nenhuma pessoa"},
    {"proprietarios",
     "select P.CODIGOPESSOAFIN as CODIGO, P.NOME as NOME, cast(null as integer) as ESCRIT "
     "from PESSOAFINANCEIRO P where exists (select 1 from PESSOAGRUPO G "
     "where G.CODIGOPESSOAFIN = P.CODIGOPESSOAFIN and G.TIPOGRUPOPESSOA = 1)",
     false, "Nenhum proprietário"},
    {"usuarios",
     "select CODIGOUSUARIO as CODIGO, coalesce(NOMEUSUARIOCOMPL, NOMEUSUARIO) as NOME, "
     "CODIGOESCRIT as ESCRIT from USUARIO",
     false, "Nenhum usuário"},
    {"vistorias",
     "select V.CODIGOVISTORIA as CODIGO, "
     "'Imóvel ' || V.CODIGOIMOVEL || coalesce(', solicitada em ' || "
     "lpad(extract(day from V.DATASOLICITACAO), 2, '0') || '/' || "
     "lpad(extract(month from V.DATASOLICITACAO), 2, '0') || '/' || "
     "extract(year from V.DATASOLICITACAO), '') as NOME, "
     "V.CODIGOESCRIT as ESCRIT from IMOVELVISTORIA V",
     true, "Nenhuma vistoria"},
    {"movimentos-chave",
     "select 1 as CODIGO, cast('Saída' as varchar(60)) as NOME, cast(null as integer) as ESCRIT "
     "from RDB$DATABASE union all select 2, 'Retorno', null from RDB$DATABASE "
     "union all select 3, 'Baixa', null from RDB$DATABASE",
     false, "Nenhum tipo de movimento"},
    {"baixados",
     "select 0 as CODIGO, cast('Não baixados' as varchar(60)) as NOME, "
     "cast(null as integer) as ESCRIT from RDB$DATABASE "
     "union all select 1, 'Baixados', null from RDB$DATABASE",
     false, "Nenhuma situação"},
};

}  // namespace

// A linear scan over the sixteen entries, comparing names exactly and with letter case, so
// "Imoveis" finds nothing; the first entry with a name wins. The pointer refers into the static
// table and stays valid for the whole program.
const LookupList* FindLookupList(const std::string& name) {
  for (const LookupList& list : kLists) {
    if (name == list.name) return &list;
  }
  // An unknown name gives null, which a caller must check before use.
  return nullptr;
}

}  // namespace reportserver
