/*
 * Holds the from-clause shared by the key reports: the movements left-joined to property, property
 * type, address view, registered person and user, so a movement without those matches still
 * returns a row.
 */
#include "reports/keys/common/key_movement_tables.h"

namespace keys {

const char kSQLMovimentosComImovel[] =
    "IMOVELCHAVEMOVIMENTO CHM left outer join IMOVEL    IMO on "
    "IMO.CODIGOESCRIT  = CHM.CODIGOESCRIT and IMO.CODIGOIMOVEL = "
    "CHM.CODIGOIMOVEL left outer join TPIMOVEL  TPI on TPI.CODIGOTPIMOVEL = "
    "IMO.CODIGOTPIMOVEL left outer join VENDERECO VEN on VEN.CODIGOENDERECO "
    "= IMO.CODIGOENDERECO left outer join PessoaFinanceiro    PES on "
    "PES.CODIGOPESSOAFIN   = CHM.CODIGOPESSOAFIN left outer join USUARIO   "
    "USU on USU.CODIGOUSUARIO  = CHM.CODIGOUSUARIO";

}  // namespace keys
