/*
 * Builds random sample names from the name lists and the Prng: person names from given names and
 * surnames, and company names made by putting a surname into one of several fixed patterns.
 * AsciiFold reduces a name to lower-case ASCII letters. Every draw goes through the one Prng
 * passed in, so the same seed and the same call order give the same names.
 */
#include "db/seed/person_names.h"

#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

#include "db/seed/catalog_data.h"

namespace agency_seed {

std::string PersonName(Prng& rng) {
  bool female = rng.Chance(0.5);
  std::string name = rng.Pick(female ? FemaleNames() : MaleNames());
  if (rng.Chance(0.15)) name += " " + rng.Pick(female ? FemaleNames() : MaleNames());
  static const std::vector<std::string> kWithParticle = {
      "da Silva",    "de Souza", "dos Santos", "da Conceição",
      "de Oliveira", "da Costa", "de Almeida", "dos Reis"};
  std::string first = rng.Pick(Surnames());
  name += " " + first;
  // Of the surname endings, 12% add a fixed particle surname. The other 88% try a second plain
  // surname 70% of the time, about 62% overall, and drop it when it repeats the first, so the rest
  // end with one surname.
  if (rng.Chance(0.12)) {
    name += " " + rng.Pick(kWithParticle);
  } else if (rng.Chance(0.7)) {
    std::string second = rng.Pick(Surnames());
    if (second != first) name += " " + second;
  }
  return name;
}

std::string CompanyName(Prng& rng) {
  static const std::vector<std::string> kPatterns = {
      "%s Empreendimentos Imobiliários Ltda", "%s & Filhos Comércio Ltda", "Padaria %s Ltda",
      "Clínica Odontológica %s S/S",          "%s Participações S.A.",     "Auto Peças %s Ltda",
      "Escritório Contábil %s Ltda",          "Supermercado %s Ltda"};
  char buf[160];
  const std::string surname = rng.Pick(Surnames());
  const std::string pattern = rng.Pick(kPatterns);
  std::snprintf(buf, sizeof buf, pattern.c_str(), surname.c_str());
  return buf;
}

std::string AsciiFold(const std::string& text) {
  static const std::vector<std::pair<std::string, char>> kFold = {
      {"á", 'a'}, {"à", 'a'}, {"â", 'a'}, {"ã", 'a'}, {"é", 'e'}, {"ê", 'e'}, {"í", 'i'},
      {"ó", 'o'}, {"ô", 'o'}, {"õ", 'o'}, {"ú", 'u'}, {"ç", 'c'}, {"Á", 'a'}, {"É", 'e'},
      {"Í", 'i'}, {"Ó", 'o'}, {"Ú", 'u'}, {"Â", 'a'}, {"Ê", 'e'}, {"Ô", 'o'}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (std::isalpha(c)) out += static_cast<char>(std::tolower(c));
      ++i;
      continue;
    }
    bool folded = false;
    // A byte of 0x80 or above that starts no listed sequence is dropped alone, so an unlisted
    // accented letter or symbol vanishes byte by byte.
    for (const auto& [from, to] : kFold) {
      if (text.compare(i, from.size(), from) == 0) {
        out += to;
        i += from.size();
        folded = true;
        break;
      }
    }
    if (!folded) ++i;
  }
  return out;
}

}  // namespace agency_seed
