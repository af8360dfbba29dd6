// The sample agency while it is being generated: where its rows go, the one
// random source every step draws from (in a fixed order, so that a seed
// always gives the same data), and what later steps pick from: the
// municipalities with their streets, the offices with their users and
// properties, and the persons by role.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "db/seed/calendar.h"
#include "db/seed/catalog_data.h"
#include "db/seed/generator.h"
#include "db/seed/prng.h"
#include "db/seed/row_sink.h"

namespace agency_seed {

// Person groups (PESSOAGRUPO.TIPOGRUPOPESSOA).
enum Group {
  kAngariador = 0,
  kProprietario = 1,
  kInquilino = 2,
  kInteressado = 3,
  kAgenda = 4,
  kSindico = 5,
  kConstrutora = 6,
  kIndicador = 7,
  kParceiro = 8,
  kCartorio = 9,
  kFiador = 10,
  kSeguradora = 11
};

struct MuniInfo {
  int code;
  const Municipality* data;
  std::vector<int> districts;
  std::vector<std::pair<int, int>> streets;  // street code, street type code
  std::vector<std::pair<int, int>> roads;
};

struct Property {
  int office;
  int code;
  int category;
  int negotiation;
  bool written_off;
  double sale;
  double rent;
  Day registered;
  bool has_contract = false;
};

struct Office {
  int code;
  std::vector<int> users;
  std::vector<size_t> properties;  // indexes into AgencyWorld::properties
  std::vector<int> developments;
};

struct AgencyWorld {
  AgencyWorld(RowSink& sink, const SeedOptions& options);

  // Adds one row to TABLE, one value per column of the schema's table, in
  // its order; throws std::logic_error when the count differs.
  void Put(const std::string& table, const vcl::VariantArray& values);

  // COUNT distinct items of POOL, in a random order.
  std::vector<std::string> Sample(const std::vector<std::string>& pool, size_t count);

  // A new address in the municipality of list index MUNI; returns its code.
  int NewAddress(size_t muni, bool rural, const std::string& complement = "");

  RowSink& sink;
  Prng rng;
  int scale;
  SeedSummary summary;

  std::vector<MuniInfo> munis;
  std::map<int, std::vector<int>> types_by_category;
  std::vector<Office> offices;
  std::vector<Property> properties;
  std::vector<int> owners, tenants, takers, insurers, suppliers;
  int address_code = 0;
  int contact_code = 0;
};

}  // namespace agency_seed
