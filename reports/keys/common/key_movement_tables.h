// What the key receipt and the key movement ledger share: the key movements
// joined to their property (with its type and address), the registered
// person and the user who recorded them.
#pragma once

namespace keys {

// "IMOVELCHAVEMOVIMENTO CHM left outer join IMOVEL IMO ... left outer join
// USUARIO USU on ...", with no blank at either end: the caller writes the
// "from " before it and what follows (more joins, "where").
extern const char kSQLMovimentosComImovel[];

}  // namespace keys
