/*
 * Checks that column lists follow the schema's order without constraint lines, that an unknown
 * table throws, and that AgencyWorld::Put rejects a row too short for its table.
 */
#include "db/seed/schema_tables.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "db/seed/agency_world.h"

namespace agency_seed {
namespace {

TEST(SchemaTables, ColumnsInTheSchemaOrderWithoutConstraints) {
  EXPECT_EQ(SchemaTable("PAIS").columns,
            (std::vector<std::string>{"CODIGOPAIS", "NOMEPAIS", "SIGLAPAIS"}));
  EXPECT_EQ(SchemaTable("AGENCIA").columns,
            (std::vector<std::string>{"CODIGOBANCO", "CODIGOAGENCIA", "DIGITOAGENCIA",
                                      "NOMEAGENCIA", "CODIGOMUNICIPIO"}));
  EXPECT_EQ(SchemaTable("PLACAMOVIMENTO").name, "PLACAMOVIMENTO");
  EXPECT_THROW(SchemaTable("NADA"), std::invalid_argument);
}

// A sink that keeps nothing.
class NullSink : public RowSink {
 public:
  void Insert(const Table&, const vcl::VariantArray&) override {}
  void Finish() override {}
};

TEST(AgencyWorld, RowsMustFillEveryColumnOfTheirTable) {
  NullSink sink;
  AgencyWorld w(sink, SeedOptions{});
  EXPECT_NO_THROW(w.Put("BANCO", {vcl::Variant(), vcl::Variant()}));
  // A two-value row for BANCO passes while a one-value row throws std::logic_error.
  EXPECT_THROW(w.Put("BANCO", {vcl::Variant()}), std::logic_error);
}

}  // namespace
}  // namespace agency_seed
