/*
 * Checks each relative period against fixed instants in the default zone. It also checks a local
 * day that differs from the UTC day, resolution over a parameter list, and the error for unknown
 * names. Expected dates are dd/mm/aaaa strings compared exactly.
 */
#include "host/report-server/scheduler/relative_dates.h"

#include <gtest/gtest.h>

#include "host/report-server/scheduler/recurrence.h"
#include "host/report-server/scheduler/test_instants.h"
#include "host/vcl/exceptions.h"

namespace scheduler {
namespace {

// One period case: `now` is parsed by At, and `token` is resolved in kDefaultZone.
struct PeriodCase {
  const char* now;  // ISO 8601 with offset
  const char* token;
  const char* expected;
};

// The instants sit on day, month, year and leap-day edges. 02:00 UTC on 01/01/2026 is 23:00 on
// 31/12/2025 at -03:00, so today, the start of the year and the start of the month all fall in
// 2025. The week before runs Monday to Sunday: from Monday 14/12/2026 it is 07/12 to 13/12, and
// from Sunday 13/12 it is 30/11 to 06/12.
const PeriodCase kPeriodCases[] = {
    // New Year's Day 2026, a Thursday.
    {"2026-01-01T10:00:00-03:00", "@hoje", "01/01/2026"},
    {"2026-01-01T10:00:00-03:00", "@ontem", "31/12/2025"},
    {"2026-01-01T10:00:00-03:00", "@inicio_mes", "01/01/2026"},
    {"2026-01-01T10:00:00-03:00", "@fim_mes", "31/01/2026"},
    {"2026-01-01T10:00:00-03:00", "@inicio_mes_anterior", "01/12/2025"},
    {"2026-01-01T10:00:00-03:00", "@fim_mes_anterior", "31/12/2025"},
    {"2026-01-01T10:00:00-03:00", "@inicio_semana_anterior", "22/12/2025"},
    {"2026-01-01T10:00:00-03:00", "@fim_semana_anterior", "28/12/2025"},
    {"2026-01-01T10:00:00-03:00", "@inicio_ano", "01/01/2026"},
    // Already 2026 in UTC, still 31/12/2025 in Sao Paulo.
    {"2026-01-01T02:00:00+00:00", "@hoje", "31/12/2025"},
    {"2026-01-01T02:00:00+00:00", "@inicio_ano", "01/01/2025"},
    {"2026-01-01T02:00:00+00:00", "@inicio_mes", "01/12/2025"},
    // Month ends around a leap day.
    {"2024-02-29T12:00:00-03:00", "@fim_mes", "29/02/2024"},
    {"2024-02-29T12:00:00-03:00", "@inicio_mes_anterior", "01/01/2024"},
    {"2024-02-29T12:00:00-03:00", "@fim_mes_anterior", "31/01/2024"},
    {"2024-03-01T00:00:00-03:00", "@ontem", "29/02/2024"},
    {"2024-03-31T23:59:59-03:00", "@fim_mes_anterior", "29/02/2024"},
    {"2023-03-31T12:00:00-03:00", "@fim_mes_anterior", "28/02/2023"},
    {"2023-02-15T12:00:00-03:00", "@fim_mes", "28/02/2023"},
    // A Monday (14/12/2026) and a Sunday (13/12/2026): the week before runs
    // Monday to Sunday.
    {"2026-12-14T00:00:00-03:00", "@inicio_semana_anterior", "07/12/2026"},
    {"2026-12-14T00:00:00-03:00", "@fim_semana_anterior", "13/12/2026"},
    {"2026-12-13T23:59:59-03:00", "@inicio_semana_anterior", "30/11/2026"},
    {"2026-12-13T23:59:59-03:00", "@fim_semana_anterior", "06/12/2026"},
    // A week before that crosses a year end.
    {"2027-01-04T08:00:00-03:00", "@inicio_semana_anterior", "28/12/2026"},
    {"2027-01-04T08:00:00-03:00", "@fim_semana_anterior", "03/01/2027"},
};

TEST(RelativeDatesTest, EachPeriodOnTheTableOfCases) {
  for (const PeriodCase& c : kPeriodCases) {
    SCOPED_TRACE(std::string(c.now) + " " + c.token);
    EXPECT_EQ(ResolveRelativeDate(c.token, At(c.now), kDefaultZone), c.expected);
  }
}

// 23:30 UTC on 30/06/2026 is 20:30 in Sao Paulo (-03:00) but 00:30 on 01/07 in Lisbon (+01:00 in
// summer), so the same instant gives a different day and month in each zone.
TEST(RelativeDatesTest, TheDayIsTheZones) {
  const Instant now = At("2026-06-30T23:30:00+00:00");
  EXPECT_EQ(ResolveRelativeDate("@hoje", now, "America/Sao_Paulo"), "30/06/2026");
  EXPECT_EQ(ResolveRelativeDate("@hoje", now, "Europe/Lisbon"), "01/07/2026");
  EXPECT_EQ(ResolveRelativeDate("@inicio_mes", now, "Europe/Lisbon"), "01/07/2026");
}

TEST(RelativeDatesTest, ResolvesAParameterListAndPassesTheRestUnchanged) {
  // Only a value that starts with '@' is a period. A value with '@' inside it, or an empty value,
  // passes unchanged, and names and order are kept.
  const ParamList params = {{"pDataIni", "@inicio_mes_anterior"},
                            {"pDataFim", "@fim_mes_anterior"},
                            {"pFixa", "05/03/2024"},
                            {"pEmail", "ana@agencia.com.br"},
                            {"pVazio", ""}};
  const ParamList expected = {{"pDataIni", "01/02/2024"},
                              {"pDataFim", "29/02/2024"},
                              {"pFixa", "05/03/2024"},
                              {"pEmail", "ana@agencia.com.br"},
                              {"pVazio", ""}};
  // On 01/03/2024 the previous month is the leap February, so it ends on the 29th.
  EXPECT_EQ(ResolveRelativeDates(params, At("2024-03-01T08:00:00-03:00"), kDefaultZone), expected);
}

TEST(RelativeDatesTest, AnUnknownPeriodNamesTheParameterAndTheKnownOnes) {
  // Names are matched exactly, so wrong case, a trailing space, an unknown word and a bare '@' all
  // fail. Each error must carry the parameter's name and the list of known names.
  for (const char* token : {"@amanha", "@HOJE", "@", "@hoje "}) {
    SCOPED_TRACE(token);
    try {
      ResolveRelativeDates({{"pData", token}}, At("2024-03-01T08:00:00-03:00"), kDefaultZone);
      ADD_FAILURE() << "accepted";
    } catch (const vcl::Exception& e) {
      EXPECT_NE(e.Message().find("parâmetro pData: período relativo desconhecido"),
                std::string::npos)
          << e.Message();
      EXPECT_NE(e.Message().find("@inicio_semana_anterior"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace scheduler
