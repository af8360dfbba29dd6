// The steps that fill the sample agency, one domain each, in the order
// GenerateAgency runs them: each adds its rows and what later steps pick
// from. The order is part of the data: every step draws from the same random
// source, so moving one changes everything after it.
#pragma once

#include "db/seed/agency_world.h"

namespace agency_seed {

// catalogues.cc: countries, states, municipalities with their districts and
// streets, banks and branches, property, facility, room and sign types.
void SeedCatalogues(AgencyWorld& w);

// people.cc: the users of both offices; the offices themselves, insurers,
// builders, a registry office, sign suppliers and the agency's clients.
void SeedUsers(AgencyWorld& w);
void SeedPersons(AgencyWorld& w);

// properties.cc: developments, properties with their values, owners and
// write-off history.
void SeedDevelopments(AgencyWorld& w);
void SeedProperties(AgencyWorld& w);

// contracts.cc: rental contracts, insurance policies and inspections.
void SeedContractsInsuranceInspections(AgencyWorld& w);

// keys.cc: keys with their places on the boards and their movements.
void SeedKeys(AgencyWorld& w);

// signs.cc: signs with their stock and movements.
void SeedSigns(AgencyWorld& w);

}  // namespace agency_seed
