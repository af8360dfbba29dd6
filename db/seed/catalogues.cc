// The catalogues: countries, states, municipalities with their districts,
// streets and roads, banks with their branches, and the property, facility,
// room and sign types.
#include <algorithm>

#include "db/seed/catalog_data.h"
#include "db/seed/seed_values.h"
#include "db/seed/steps.h"

namespace agency_seed {

// Besides the catalogue rows, fills w.munis and w.types_by_category for later steps; every
// catalogue code is its 1-based list position.
void SeedCatalogues(AgencyWorld& w) {
  for (const Country& c : Countries())
    w.Put("PAIS", {Int(c.code), Text(c.name), Text(c.abbreviation)});
  for (const State& s : States())
    w.Put("ESTADO", {Text(s.abbreviation), Text(s.name), Int(1058), Int(s.ibge)});

  // StreetTypeAbbreviations must be at least as long as StreetTypes, since both are read at the
  // same index.
  for (size_t i = 0; i < StreetTypes().size(); ++i)
    w.Put("TIPOLOGRADORO",
          {Int(i + 1), Text(StreetTypes()[i]), Text(StreetTypeAbbreviations()[i])});

  int district_code = 0;
  int street_code = 0;
  const auto& muni_list = Municipalities();
  for (size_t i = 0; i < muni_list.size(); ++i) {
    MuniInfo info;
    // Code is index + 1, so w.munis[i] has code i+1 and NewAddress's MUNI is code-1.
    info.code = static_cast<int>(i + 1);
    info.data = &muni_list[i];
    w.Put("MUNICIPIO",
          {Int(info.code), Text(info.data->name), Text(info.data->state), vcl::Variant()});

    std::vector<std::string> districts = info.data->districts;
    // Municipalities without their own district list get six distinct common names, or fewer if
    // that pool is smaller.
    if (districts.empty()) districts = w.Sample(CommonDistricts(), 6);
    for (const std::string& name : districts) {
      w.Put("BAIRRO", {Int(++district_code), Text(name), Int(info.code)});
      info.districts.push_back(district_code);
    }

    // Indexes 0 and 4 are where SeedPersons places offices 1 and 2, and they get more streets. For
    // example, scale 50 gives min(pool, 30); every other municipality gets 8.
    bool main_city = i == 0 || i == 4;
    size_t count = main_city ? std::min<size_t>(StreetNames().size(), 20 + w.scale / 5) : 8;
    for (const std::string& name : w.Sample(StreetNames(), count)) {
      // Street type codes 1 to 5, drawn with weights 60:25:5:8:2.
      int type = 1 + static_cast<int>(w.rng.Weighted({60, 25, 5, 8, 2}));
      w.Put("LOGRADORO", {Int(++street_code), Text(name), Int(type), Int(info.code)});
      info.streets.emplace_back(street_code, type);
    }
    for (const std::string& name : w.Sample(RoadNames(), 2)) {
      // Roads use only types 6 and 7, so they never share a type with the streets drawn above.
      int type = w.rng.Chance(0.5) ? 6 : 7;
      w.Put("LOGRADORO", {Int(++street_code), Text(name), Int(type), Int(info.code)});
      info.roads.emplace_back(street_code, type);
    }
    w.munis.push_back(std::move(info));
  }

  for (const Bank& bank : Banks()) {
    w.Put("BANCO", {Int(bank.code), Text(bank.name)});
    int branches = static_cast<int>(w.rng.Range(2, 4));
    // Branch codes start at 100–900 and grow by 7–400 each step, so they are ascending and
    // distinct within a bank.
    int branch_code = static_cast<int>(w.rng.Range(100, 900));
    for (const std::string& name : w.Sample(BranchNames(), branches)) {
      branch_code += static_cast<int>(w.rng.Range(7, 400));
      // A draw of 10 is written as the check digit "X".
      int digit = static_cast<int>(w.rng.Range(0, 10));
      w.Put("AGENCIA",
            {Int(bank.code), Int(branch_code), Text(digit == 10 ? "X" : std::to_string(digit)),
             Text(name), Int(w.rng.Chance(0.6) ? 1 : 5)});
    }
  }

  const auto& types = PropertyTypes();
  for (size_t i = 0; i < types.size(); ++i) {
    w.Put("TPIMOVEL", {Int(i + 1), Int(types[i].category), Text(types[i].name)});
    // Groups property type codes by category for the property step.
    w.types_by_category[types[i].category].push_back(static_cast<int>(i + 1));
  }
  const auto& facilities = FacilityTypes();
  for (size_t i = 0; i < facilities.size(); ++i)
    w.Put("TPINFRAESTRU", {Int(i + 1), Int(facilities[i].category), Text(facilities[i].name)});
  const auto& rooms = Rooms();
  for (size_t i = 0; i < rooms.size(); ++i)
    w.Put("COMODOS", {Int(i + 1), Int(rooms[i].category), Text(rooms[i].name)});
  for (size_t i = 0; i < SignTypes().size(); ++i)
    w.Put("TIPOPLACA", {Int(i + 1), Text(SignTypes()[i])});
}

}  // namespace agency_seed
