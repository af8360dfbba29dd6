/*
 * Implements the shared helpers of the generation state, all of which draw from the one shared
 * random source. Put checks each row's value count against the schema before handing it to the
 * sink. Sample shuffles a pool and takes a prefix. NewAddress writes an ENDERECO row from a
 * municipality's streets and postal range.
 */
#include "db/seed/agency_world.h"

#include <algorithm>
#include <stdexcept>

#include "db/seed/schema_tables.h"
#include "db/seed/seed_values.h"

namespace agency_seed {

AgencyWorld::AgencyWorld(RowSink& sink, const SeedOptions& options)
    : sink(sink), rng(options.seed), scale(std::max(1, options.scale)) {}

void AgencyWorld::Put(const std::string& table, const vcl::VariantArray& values) {
  const Table& schema_table = SchemaTable(table);
  if (values.size() != schema_table.columns.size()) {
    throw std::logic_error("a row of " + table + " has " + std::to_string(values.size()) +
                           " values for " + std::to_string(schema_table.columns.size()) +
                           " columns");
  }
  sink.Insert(schema_table, values);
}

std::vector<std::string> AgencyWorld::Sample(const std::vector<std::string>& pool, size_t count) {
  std::vector<size_t> idx(pool.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  // Fisher–Yates over every index, so it draws pool.size()-1 numbers whatever COUNT is; later
  // draws don't depend on how many items are taken.
  for (size_t i = idx.size(); i > 1; --i) std::swap(idx[i - 1], idx[rng.Next() % i]);
  std::vector<std::string> out;
  // A COUNT larger than the pool returns the whole pool, shuffled.
  for (size_t i = 0; i < std::min(count, idx.size()); ++i) out.push_back(pool[idx[i]]);
  return out;
}

int AgencyWorld::NewAddress(size_t muni, bool rural, const std::string& complement) {
  const MuniInfo& m = munis[muni];
  // A rural address falls back to ordinary streets when the municipality has no roads; pairs hold
  // (code, type) and are written type first.
  const auto& street = rural && !m.roads.empty() ? rng.Pick(m.roads) : rng.Pick(m.streets);
  int cep5 = static_cast<int>(rng.Range(m.data->cep_low, m.data->cep_high));
  std::string cep = Pad(cep5, 5) + "-" + Pad(static_cast<int>(rng.Range(0, 999)), 3);
  // Address codes start at 1 and count up over the whole world.
  int code = ++address_code;
  Put("ENDERECO", {Int(code), Int(street.second), Int(street.first), Int(rng.Pick(m.districts)),
                   Int(m.code), Text(cep), OptText(complement)});
  return code;
}

}  // namespace agency_seed
