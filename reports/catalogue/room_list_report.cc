// RoomListReport: the rooms, narrowed by room type. Unlike the other two
// detail listings it keeps the query's order unless pOrdenar is filled (and
// then insists on an integer), and shows no progress.
#include "frame/nrw_base_dll_reg.h"
#include "reports/catalogue/detail_catalogue.h"

namespace {
constexpr catalogue::DetailCatalogue kTabela{
    "SELECT CMD.CODIGOCOMODOS, CMD.TIPOSCOMODOS, CMD.DSCOMODOS FROM COMODOS CMD WHERE 1=1",
    {{{"pTiposComodos", "CMD.TIPOSCOMODOS"}, {}}},
    {"CODIGOCOMODOS;TIPOSCOMODOS;DSCOMODOS", "DSCOMODOS;CODIGOCOMODOS  "},
    {{{"pCodigoComodo", "CODIGOCOMODOS"}, {"pTipoComodo", "TIPOSCOMODOS"}, {"pDsComodo", "DSCOMODOS"}}},
    {"Banheiros e Lavabos", "Cozinhas", "Garagens", "Quartos", "Salas e Ambientes", "Suítes",
     "Área Serviços"},
    /*ordem_da_consulta_sem_pOrdenar=*/true,
    /*mostra_progresso=*/false};
}  // namespace

class TRoomListReport final : public catalogue::TDetailCatalogueReport<kTabela> {
 public:
  using TDetailCatalogueReport::TDetailCatalogueReport;
};

NRW_REGISTER_REPORT(TRoomListReport);
