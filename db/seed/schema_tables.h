// The tables of the agency schema (db/schema.sql, built into the program)
// with their columns in the schema's order: what the generator's rows follow.
#pragma once

#include <string>

#include "db/seed/row_sink.h"

namespace agency_seed {

// The table NAME as the schema declares it; throws std::invalid_argument for
// a table the schema lacks.
const Table& SchemaTable(const std::string& name);

}  // namespace agency_seed
