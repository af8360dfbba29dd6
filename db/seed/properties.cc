// The properties: developments, then each property with its values, its
// owners and its history of write-offs and reactivations.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "db/seed/seed_values.h"
#include "db/seed/steps.h"

namespace agency_seed {

namespace {

// Draws a municipality index by weight from a fixed list for each office. Office 1 mostly gets
// index 0 (70 in 100) and sometimes index 9, which AddProperty treats as countryside; any other
// office draws from 4 to 7 and 10.
size_t PropertyMunicipality(AgencyWorld& w, int office) {
  if (office == 1) {
    static const std::vector<int> where = {0, 1, 2, 3, 8, 9};
    return static_cast<size_t>(where[w.rng.Weighted({70, 10, 5, 5, 5, 5})]);
  }
  static const std::vector<int> where = {4, 5, 6, 7, 10};
  return static_cast<size_t>(where[w.rng.Weighted({60, 15, 10, 10, 5})]);
}

int Owner(AgencyWorld& w) {
  // Some owners hold several properties.
  double u = w.rng.Unit();
  // Raising u to the power 1.6 bunches draws toward the front of w.owners: u = 0.5 gives 0.33, so
  // every u up to 0.5 lands in the first third of the list.
  return w.owners[static_cast<size_t>(std::pow(u, 1.6) * static_cast<double>(w.owners.size()))];
}

void WriteOffHistory(AgencyWorld& w, const Office& office, int code, Day registered, int events) {
  static const std::vector<std::string> kWriteOff[] = {
      {"Proprietário transferiu a administração para outra imobiliária.",
       "Imóvel passou a ser anunciado por outra imobiliária."},
      {"Contrato renegociado; imóvel retirado temporariamente da carteira.",
       "Renegociação do valor com o proprietário em andamento."},
      {"Imóvel vendido diretamente pelo proprietário.", "Proprietário desistiu da venda.",
       "Imóvel em inventário."}};
  static const std::vector<std::string> kReactivation = {
      "Proprietário retomou a parceria com a imobiliária.",
      "Renegociação concluída; imóvel volta à carteira.", "Reativado a pedido do proprietário.",
      "Inventário concluído; imóvel liberado para anúncio."};
  // The first event comes 30 to 200 days after the later of registration and the start of the
  // data; property 1 instead starts on a fixed day and then moves in steps of 179 days.
  Day d = std::max(registered, DataStart()) + static_cast<Day>(w.rng.Range(30, 200));
  if (code == 1) d = MakeDay(2022, 8, 15);
  // Events alternate, write-off first: even i writes IMOVELBAIXA and odd i writes
  // IMOVELREATIVACAO, both numbered i/2 + 1, so write-off n and the reactivation after it share
  // number n. The loop stops early once the day reaches the end of the data.
  for (int i = 0; i < events && d < DataEnd(); ++i) {
    d = Workday(d);
    int reason = static_cast<int>(w.rng.Range(0, 2));
    int user = w.rng.Pick(office.users);
    // A minute between 8:00 and 18:00 as a fraction of the day, e.g. 600 / 1440 ≈ 0.417 for 10:00.
    double fraction = static_cast<double>(w.rng.Range(8 * 60, 18 * 60)) / 1440.0;
    if (i % 2 == 0) {
      w.Put("IMOVELBAIXA", {Int(office.code), Int(code), Int(i / 2 + 1), Date(d), Int(reason),
                            Text(w.rng.Pick(kWriteOff[reason])), Int(user), Stamp(d, fraction)});
    } else {
      w.Put("IMOVELREATIVACAO", {Int(office.code), Int(code), Int(i / 2 + 1), Date(d), Int(reason),
                                 Text(w.rng.Pick(kReactivation)), Int(user), Stamp(d, fraction)});
    }
    d += static_cast<Day>(code == 1 ? 179 : w.rng.Range(40, 420));
  }
}

void AddProperty(AgencyWorld& w, Office& office, int code) {
  size_t muni = PropertyMunicipality(w, office.code);
  bool countryside = muni == 9;
  int category = countryside ? std::vector<int>{0, 3, 4}[w.rng.Weighted({30, 20, 50})]
                             : static_cast<int>(w.rng.Weighted({35, 33, 15, 13, 4}));
  int type = w.rng.Pick(w.types_by_category[category]);
  // Type code and entry code - 1 of PropertyTypes() are taken as the same type, and both the drawn
  // type and the drawn category are replaced.
  if (code <= static_cast<int>(PropertyTypes().size())) {
    // The first properties cover every property type once.
    type = code;
    category = PropertyTypes()[static_cast<size_t>(code - 1)].category;
  }
  bool rural = category == 4;
  if (rural && !countryside) muni = office.code == 1 ? 9 : 10;  // farms lie outside the cities

  std::string street_complement;
  if (category == 1 && w.rng.Chance(0.3))
    street_complement = w.rng.Pick(
        std::vector<std::string>{"Bloco A", "Bloco B", "Torre 1", "Torre 2", "Ed. Residencial"});
  int address = w.NewAddress(muni, rural, street_complement);

  std::string number = std::to_string(w.rng.Range(1, 3500));
  if ((category >= 3) && w.rng.Chance(0.2)) number = "S/N";
  if (rural) number = "Km " + std::to_string(w.rng.Range(2, 48));
  std::string complement;
  // Apartment numbers are floor × 10 plus 1 to 4 (floor 12, unit 3 gives Apto 123); office rooms
  // are floor × 100 plus 1 to 12.
  if (category == 1) {
    const auto floor = w.rng.Range(1, 24);
    complement = "Apto " + std::to_string(floor * 10 + w.rng.Range(1, 4));
  } else if (category == 2) {
    if (w.rng.Chance(0.6)) {
      const auto floor = w.rng.Range(1, 18);
      complement = "Sala " + std::to_string(floor * 100 + w.rng.Range(1, 12));
    } else {
      complement = w.rng.Chance(0.5) ? "Loja " + std::to_string(w.rng.Range(1, 9)) : "";
    }
  }
  else if (category == 0 && w.rng.Chance(0.1))
    complement = "Casa " + std::to_string(w.rng.Range(1, 6));

  int development = 0;
  // Drawing from office.developments needs SeedDevelopments to have run first, which gives each
  // office at least 3.
  if ((category == 1 && w.rng.Chance(0.5)) || type == 3 || type == 13)
    development = w.rng.Pick(office.developments);

  // Categories 3 and 4 mostly get negotiation 0. Below, 1 means rent only, 2 rent and sale, and
  // any value but 1 carries a sale price.
  int negotiation = category >= 3 ? static_cast<int>(w.rng.Weighted({80, 5, 10, 5}))
                                  : static_cast<int>(w.rng.Weighted({35, 38, 22, 5}));
  Day registered = static_cast<Day>(w.rng.Range(MakeDay(2015, 1, 5), DataEnd() - 30));

  static const double kSaleLow[] = {280000, 190000, 150000, 70000, 350000};
  static const double kSaleHigh[] = {1800000, 1200000, 3500000, 900000, 6000000};
  // The sale price is drawn in whole thousands within the category's range, e.g. 280 to 1800
  // thousand for category 0. Rent is 0.35% to 0.55% of it, rounded to tens, so 500000 at 0.45%
  // gives 2250.
  double sale = std::round(w.rng.Range(static_cast<int64_t>(kSaleLow[category] / 1000),
                                       static_cast<int64_t>(kSaleHigh[category] / 1000)) *
                           1000.0);
  double rent = std::round(sale * (0.0035 + w.rng.Unit() * 0.002) / 10.0) * 10.0;
  static const double kBuiltLow[] = {70, 30, 25, 0, 80};
  // Category 3 has built area 0, which the row stores as null; an apartment's total equals its
  // built area, a rural plot gets 5000 to 480000, and other properties get built area plus 60 to
  // 600.
  double built = category == 3 ? 0 : kBuiltLow[category] + w.rng.Range(0, 250);
  double total = category == 4 ? w.rng.Range(5000, 480000)
                               : (category == 1 ? built : built + w.rng.Range(60, 600));

  // Write-off history: property 1 was written off once and reactivated.
  int history = 0;
  if (code == 1)
    history = 2;
  else if (w.rng.Chance(0.12))
    history = 1 + static_cast<int>(w.rng.Weighted({50, 35, 15}));
  // An odd number of events ends on a write-off, so 1 or 3 events leave the property written off
  // and 2 leave it active again.
  bool written_off = history % 2 == 1;

  std::string ref = std::string(std::vector<const char*>{"CA", "AP", "CO", "TE", "RU"}[category]) +
                    "-" + Pad(code, 5);
  w.Put("IMOVEL",
        {Int(office.code), Int(code), Int(type), Int(address), Text(number), OptText(complement),
         OptInt(development), Int(negotiation), Int(written_off ? 1 : 0), Date(registered),
         Text(ref), built > 0 ? Money(built) : vcl::Variant(), Money(total)});

  if (!w.rng.Chance(0.03) || code == 1) {
    bool sells = negotiation != 1;
    bool rents = negotiation == 1 || negotiation == 2;
    double condo = category == 1 ? w.rng.Range(35, 220) * 10.0 : 0;
    double iptu = std::round(sale * (0.003 + w.rng.Unit() * 0.005));
    w.Put("IMOVELVALORES",
          {Int(office.code), Int(code), sells || negotiation == 3 ? Money(sale) : vcl::Variant(),
           rents ? Money(rent) : vcl::Variant(), condo > 0 ? Money(condo) : vcl::Variant(),
           Money(iptu)});
  }

  // Owners: one responsible owner, sometimes a co-owner, a non-responsible
  // link, or an old link without flags.
  int owner = Owner(w);
  bool legacy = w.rng.Chance(0.05) && code != 1;
  bool co_owner = w.rng.Chance(0.15);
  auto link = [&](int person, const char* responsible, const char* kind, double share) {
    w.Put("IMOVELPESSOA", {Int(office.code), Int(code), Int(person),
                           responsible ? Text(responsible) : vcl::Variant(),
                           kind ? Text(kind) : vcl::Variant(), Num(share)});
  };
  // A legacy link leaves both flags null. With a co-owner each link holds a share of 50. A tenant
  // link is flagged 0 and 2 with share 0, and is skipped when that person is the owner.
  link(owner, legacy ? nullptr : "1", legacy ? nullptr : "1", co_owner ? 50 : 100);
  if (co_owner) {
    int second = Owner(w);
    if (second != owner) link(second, "1", "1", 50);
  }
  if (w.rng.Chance(0.08)) {
    int other = w.rng.Pick(w.tenants);
    if (other != owner) link(other, "0", "2", 0);
  }

  WriteOffHistory(w, office, code, registered, history);

  // office.properties keeps indexes into w.properties, which SeedSigns uses to reach each office's
  // properties.
  w.properties.push_back(
      Property{office.code, code, category, negotiation, written_off, sale, rent, registered});
  office.properties.push_back(w.properties.size() - 1);
}

}  // namespace

void SeedDevelopments(AgencyWorld& w) {
  int code = 0;
  for (Office& office : w.offices) {
    // Development codes run on across offices: 3 + scale/4 per office, so scale 1 gives codes 1 to
    // 3 to the first office and 4 to 6 to the second.
    int count = 3 + w.scale / 4;
    for (int i = 0; i < count; ++i) {
      ++code;
      std::string name =
          DevelopmentNames()[static_cast<size_t>(code - 1) % DevelopmentNames().size()];
      // Names repeat once the list is used up, with a number added: with 10 names, code 11 gets
      // name 0 plus " 2".
      if (code > static_cast<int>(DevelopmentNames().size()))
        name += " " + std::to_string((code - 1) / DevelopmentNames().size() + 1);
      int address = w.NewAddress(office.code == 1 ? 0 : 4, false);
      w.Put("EMPREENDIMENTO", {Int(office.code), Int(code), Text(name), Int(address)});
      office.developments.push_back(code);
    }
  }
}

void SeedProperties(AgencyWorld& w) {
  int code = 0;
  for (Office& office : w.offices) {
    // Office 1 gets 85 × scale properties and any other office 35 × scale, coded consecutively
    // across offices, so scale 1 with two offices gives 120.
    int count = (office.code == 1 ? 85 : 35) * w.scale;
    for (int i = 0; i < count; ++i) AddProperty(w, office, ++code);
  }
}

}  // namespace agency_seed
