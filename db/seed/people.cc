// The people: the users of both offices, the offices themselves, insurers,
// builders, a registry office, sign suppliers and the agency's clients, each
// with an address, contacts and groups.
#include <cstdio>
#include <string>
#include <vector>

#include "db/seed/person_names.h"
#include "db/seed/seed_values.h"
#include "db/seed/steps.h"
#include "db/seed/tax_numbers.h"

namespace agency_seed {

namespace {

// Mobile numbers take the form "(area) 9NNNN-NNNN" with the first four digits from 6000–9999;
// landlines start with a digit from 2 to 4.
std::string Phone(Prng& rng, int area, bool mobile) {
  char buf[32];
  // One draw a statement: the order of a call's arguments is the compiler's
  // choice, and the data must not depend on it.
  if (mobile) {
    const int last = static_cast<int>(rng.Range(0, 9999));
    const int first = static_cast<int>(rng.Range(6000, 9999));
    std::snprintf(buf, sizeof buf, "(%d) 9%04d-%04d", area, first, last);
  } else {
    const int last = static_cast<int>(rng.Range(0, 9999));
    const int middle = static_cast<int>(rng.Range(0, 999));
    const int first = static_cast<int>(rng.Range(2, 4));
    std::snprintf(buf, sizeof buf, "(%d) %d%03d-%04d", area, first, middle, last);
  }
  return buf;
}

// Inserts a person with an address in municipality `muni`, contacts and

// Inserts a person with an address in municipality MUNI, contacts and
// groups.
void AddPerson(AgencyWorld& w, int code, const std::string& name, const std::string& fantasy,
               bool company, size_t muni, const std::vector<int>& groups,
               bool with_contacts = true) {
  // CPF for persons and CNPJ for companies; only persons get an RG number.
  std::string tax = company ? MakeCnpj(w.rng) : MakeCpf(w.rng);
  std::string rg;
  if (!company) {
    char buf[32];
    // Drawn last part first; this order is part of what each seed produces.
    const int digit = static_cast<int>(w.rng.Range(0, 9));
    const int third = static_cast<int>(w.rng.Range(0, 999));
    const int second = static_cast<int>(w.rng.Range(0, 999));
    const int first = static_cast<int>(w.rng.Range(10, 59));
    std::snprintf(buf, sizeof buf, "%02d.%03d.%03d-%d", first, second, third, digit);
    rg = buf;
  }
  std::string email;
  if (w.rng.Chance(0.6)) {
    // The mail name is the first word of the name, folded to ASCII, plus the person code padded to
    // four places.
    std::string folded = AsciiFold(name.substr(0, name.find(' ')));
    email = folded + "." + Pad(code, 4) + "@exemplo.com.br";
  }
  // Registration falls between 4 January 2010 and 60 days before the data end.
  Day registered = static_cast<Day>(w.rng.Range(MakeDay(2010, 1, 4), DataEnd() - 60));
  // Only client codes (100 and up) can be inactive, so offices and fixed companies always stay
  // active.
  bool inactive = code >= 100 && w.rng.Chance(0.04);
  w.Put("PESSOAFINANCEIRO",
        {Int(code), Text(name), OptText(fantasy), Int(company ? 1 : 0), Text(tax), OptText(rg),
         OptText(email), Date(registered), Int(inactive ? 1 : 0)});
  // Each person gets exactly one address, never on a road.
  int address = w.NewAddress(muni, false);
  w.Put("PESSOAENDERECO",
        {Int(code), Int(address), Text(std::to_string(w.rng.Range(1, 2800))), Int(1)});
  for (int g : groups) w.Put("PESSOAGRUPO", {Int(code), Int(g)});
  if (!with_contacts) return;
  int area = w.munis[muni].data->area_code;
  auto contact = [&](int type, const std::string& value) {
    // Contact codes count up over all persons.
    w.Put("PESSOACONTATO", {Int(++w.contact_code), Int(code), Int(type), Text(value)});
  };
  if (w.rng.Chance(0.85)) contact(0, Phone(w.rng, area, true));
  if (w.rng.Chance(0.08)) contact(1, Phone(w.rng, area, true));
  if (w.rng.Chance(0.30)) contact(2, Phone(w.rng, area, false));
  // The Chance is drawn even for companies, which always get contact type 3, so the draw sequence
  // is the same either way.
  if (w.rng.Chance(0.20) || company) contact(3, Phone(w.rng, area, false));
  if (w.rng.Chance(0.10)) contact(4, Phone(w.rng, area, false));
  if (w.rng.Chance(0.05)) contact(5, Phone(w.rng, area, false));
  // Contact type 6 holds the e-mail, written only when one was made above.
  if (!email.empty()) contact(6, email);
}

// Gives municipality 0 45% of the time, 4 20%, a fixed list 15%, and any municipality 20%. The
// fixed list needs at least 11 municipalities.
size_t PersonMunicipality(AgencyWorld& w) {
  // Mostly the offices' regions, some from anywhere.
  double u = w.rng.Unit();
  if (u < 0.45) return 0;
  if (u < 0.65) return 4;
  if (u < 0.80) return static_cast<size_t>(w.rng.Pick(std::vector<int>{1, 2, 3, 5, 6, 7, 10}));
  return static_cast<size_t>(w.rng.Range(0, static_cast<int64_t>(w.munis.size()) - 1));
}

}  // namespace

// Resets w.offices, so this must run before any step that reads offices. User codes run 1, 2, … in
// insert order: six fixed users (four in office 1), then scale/5 random ones.
void SeedUsers(AgencyWorld& w) {
  struct U {
    const char* login;
    const char* name;
    int office;
  };
  const std::vector<U> fixed = {
      {"admin", "Administrador do Sistema", 1},     {"mcosta", "Mariana Costa Ribeiro", 1},
      {"rsilva", "Rafael Silva Andrade", 1},        {"jsouza", "Juliana de Souza Lima", 1},
      {"pferreira", "Paulo Ferreira Gonçalves", 2}, {"aoliveira", "Ana Cláudia Oliveira", 2}};
  w.offices = {Office{1, {}, {}, {}}, Office{2, {}, {}, {}}};
  int code = 0;
  for (const U& u : fixed) {
    w.Put("USUARIO", {Int(++code), Text(u.login), Text(u.name), Int(u.office), Int(1)});
    w.offices[u.office - 1].users.push_back(code);
  }
  for (int i = 0; i < w.scale / 5; ++i) {
    std::string first = w.rng.Pick(w.rng.Chance(0.5) ? MaleNames() : FemaleNames());
    std::string last = w.rng.Pick(Surnames());
    // The login suffix is the previous user's code, since code is incremented only in the Put. For
    // example, the first random user gets code 7 and a login ending in "6".
    std::string login = AsciiFold(first).substr(0, 1) + AsciiFold(last) + std::to_string(code);
    int office = w.rng.Chance(0.65) ? 1 : 2;
    w.Put("USUARIO", {Int(++code), Text(login), Text(first + " " + last), Int(office),
                      Int(w.rng.Chance(0.9) ? 1 : 0)});
    w.offices[office - 1].users.push_back(code);
  }
}

void SeedPersons(AgencyWorld& w) {
  // The offices: their person codes are their office codes.
  AddPerson(w, 1, "Imobiliária Horizonte Ltda", "Horizonte Imóveis", true, 0, {});
  AddPerson(w, 2, "Horizonte Imóveis Campinas Ltda", "Horizonte Campinas", true, 4, {});
  // Office rows reuse person codes 1 and 2, written just above.
  w.Put("ESCRITORIO", {Int(1), Text("J-24817")});
  w.Put("ESCRITORIO", {Int(2), Text("J-31592")});
  w.Put("EMPRESACONFIGURACAO", {Int(1), Int(3)});
  w.Put("EMPRESACONFIGURACAO", {Int(2), Int(5)});

  const std::vector<std::string> insurers = {
      "Segura Bem Seguros S.A.",      "Proteção Total Companhia de Seguros",
      "Lar Seguro Seguradora S.A.",   "Amparo Seguros Gerais S.A.",
      "Guardiã Companhia de Seguros", "Abrigo Seguros S.A."};
  // Fixed companies take codes 3–14: insurers 3–8, builders 9–11, registry 12, suppliers 13–14.
  // Clients start at 100, clear of these.
  int code = 2;
  for (const std::string& name : insurers) {
    AddPerson(w, ++code, name, "", true, 0, {kSeguradora});
    w.insurers.push_back(code);
  }
  for (const char* name : {"Construtora Alicerce Ltda", "Construtora Horizonte Verde S.A.",
                           "Incorporadora Pedra Branca Ltda"})
    AddPerson(w, ++code, name, "", true, w.rng.Chance(0.5) ? 0 : 4, {kConstrutora});
  AddPerson(w, ++code, "1º Cartório de Registro de Imóveis de São Paulo", "", true, 0, {kCartorio});
  for (const char* name : {"Gráfica Rápida Placas Ltda", "Comunicação Visual Tietê Ltda"}) {
    AddPerson(w, ++code, name, "", true, 0, {kParceiro});
    w.suppliers.push_back(code);
  }

  // -1 means no group; the weights sum to 100, so about 4% of clients get none.
  const std::vector<int> groups = {kProprietario, kInquilino, kInteressado, kFiador,     kAgenda,
                                   kSindico,      kIndicador, kParceiro,    kAngariador, -1};
  const std::vector<double> weights = {40, 22, 15, 7, 3, 2, 2, 2, 3, 4};
  // 150 clients per unit of scale, with codes from 100.
  int count = 150 * w.scale;
  for (int i = 0; i < count; ++i) {
    int person = 100 + i;
    std::vector<int> mine;
    int g = groups[w.rng.Weighted(weights)];
    if (g >= 0) mine.push_back(g);
    // A 20% chance of a second group, kept only when it is a real group different from the first.
    if (g >= 0 && w.rng.Chance(0.2)) {
      int g2 = groups[w.rng.Weighted(weights)];
      if (g2 >= 0 && g2 != g) mine.push_back(g2);
    }
    // Only owners and tenants (by first group) can be companies, 10% of them.
    bool company = (g == kProprietario || g == kInquilino) && w.rng.Chance(0.1);
    // Municipality and name are drawn in their own statements, in a fixed order, before AddPerson
    // draws anything.
    const size_t muni = PersonMunicipality(w);
    const std::string name = company ? CompanyName(w.rng) : PersonName(w.rng);
    AddPerson(w, person, name, "", company, muni, mine);
    for (int x : mine) {
      if (x == kProprietario) w.owners.push_back(person);
      if (x == kInquilino) w.tenants.push_back(person);
      // Interested persons, acquirers and partners can all take keys.
      if (x == kInteressado || x == kAngariador || x == kParceiro) w.takers.push_back(person);
    }
  }
  // Falls back to person 100, who always exists, so later Picks never get an empty list.
  if (w.owners.empty()) w.owners.push_back(100);
  if (w.tenants.empty()) w.tenants.push_back(100);
  if (w.takers.empty()) w.takers.push_back(100);
}

}  // namespace agency_seed
