// Names of sample persons and companies, and the plain letters of a name
// for logins and e-mail addresses.
#pragma once

#include <string>

#include "db/seed/prng.h"

namespace agency_seed {

// A Brazilian person's name: one or two given names and one or two surnames.
std::string PersonName(Prng& rng);

// A company's name made from a surname.
std::string CompanyName(Prng& rng);

// The lower-case ASCII letters of a name, accents folded ("Gonçalves" gives
// "goncalves"); everything else is dropped.
std::string AsciiFold(const std::string& text);

}  // namespace agency_seed
