/*
 * Fixes the data's date window and runs the steps in order, because each step picks from lists
 * that earlier ones filled; the sink is finished last.
 */
#include "db/seed/generator.h"

#include "db/seed/agency_world.h"
#include "db/seed/steps.h"

namespace agency_seed {

Day DataStart() { return MakeDay(2022, 1, 3); }
Day DataEnd() { return MakeDay(2024, 12, 20); }
Day NewYearDay() { return MakeDay(2024, 1, 1); }

SeedSummary GenerateAgency(RowSink& sink, const SeedOptions& options) {
  AgencyWorld w(sink, options);
  SeedCatalogues(w);
  SeedUsers(w);
  SeedPersons(w);
  SeedDevelopments(w);
  SeedProperties(w);
  SeedContractsInsuranceInspections(w);
  SeedKeys(w);
  SeedSigns(w);
  sink.Finish();
  return w.summary;
}

}  // namespace agency_seed
