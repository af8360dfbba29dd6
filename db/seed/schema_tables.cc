/*
 * Turns the schema text built into the program into a map from table name to its column names in
 * order. The map is built once, on the first SchemaTable call, and the references it hands out
 * stay valid for the program's life.
 */
#include "db/seed/schema_tables.h"

#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "db/seed/schema_text.h"

namespace agency_seed {

namespace {

// Every "CREATE TABLE NAME (" block: one column a line, its name first, then
// constraints, up to the closing ");".
std::map<std::string, Table> ParseTables(const std::string& schema) {
  std::map<std::string, Table> tables;
  static const std::regex kCreate(R"(^CREATE TABLE (\w+) \($)");
  static const std::regex kColumn(R"(^\s+(\w+)\s)");
  std::istringstream in(schema);
  Table* table = nullptr;
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, m, kCreate)) {
      table = &tables[m[1]];
      table->name = m[1];
    } else if (table && line.rfind(");", 0) == 0) {
      table = nullptr;
    } else if (table && std::regex_search(line, m, kColumn) && m[1] != "CONSTRAINT") {
      table->columns.push_back(m[1]);
    }
  }
  return tables;
}

}  // namespace

const Table& SchemaTable(const std::string& name) {
  static const std::map<std::string, Table> tables = ParseTables(std::string(SchemaText()));
  auto it = tables.find(name);
  if (it == tables.end()) throw std::invalid_argument("table " + name + " is not in the schema");
  return it->second;
}

}  // namespace agency_seed
