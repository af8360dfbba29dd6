// The store's schema, as an ordered list of migrations. Each migration is one
// statement; its number goes into STORE_VERSION in the same transaction as
// the statement, so a migration is applied once or not at all. Two servers
// starting at once on one store both try: the second one's claim on the
// number conflicts with the first's, and it waits for the number to appear.
// A store whose numbers go past this program's list is refused: it was made
// by a newer program.
#pragma once

#include <string>
#include <vector>

#include "host/dataworks/connection.h"

namespace reportserver::store {

// The statements, in order; migration N is element N-1.
const std::vector<std::string>& Migrations();

// Brings the database's schema up to the last migration.
void ApplyMigrations(dataworks::TnConnection& connection);

// The highest migration applied (0 for a new database).
int SchemaVersion(dataworks::TnConnection& connection);

}  // namespace reportserver::store
