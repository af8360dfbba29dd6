// Rental contracts of the properties that rent, the yearly insurance
// policies over them, and the inspections: on moving in and out, their
// addenda, and the agency's own (a few in June 2024 for the demo).
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "db/seed/rich_text.h"
#include "db/seed/seed_values.h"
#include "db/seed/steps.h"

namespace agency_seed {

namespace {

// One inspection before numbering; contract is 0 when it belongs to no contract, and amends is a
// position in the same list, not a code.
struct Inspection {
  Day requested;
  Day done;
  int kind;
  int contract;
  int amends = -1;  // index of the inspection an addendum amends
};

// Numbers a property's inspections 1, 2, … by request day, then writes them in that order; the
// stable sort keeps the push order on equal days.
void WriteInspections(AgencyWorld& w, const Property& p, std::vector<Inspection>& list) {
  if (list.empty()) return;
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return list[a].requested < list[b].requested; });
  std::vector<int> code_of(list.size());
  // Maps list position to code. For example, requests on days 30, 10 and 20 get codes 3, 1 and 2.
  for (size_t i = 0; i < order.size(); ++i) code_of[order[i]] = static_cast<int>(i + 1);
  // Office codes are 1-based positions in w.offices.
  const Office& office = w.offices[p.office - 1];
  for (size_t i : order) {
    const Inspection& v = list[i];
    Day requested = Workday(v.requested);
    // The done day is clamped to no earlier than the adjusted request day.
    Day done = Workday(std::max(v.done, requested));
    std::string rtf;
    // About 3% get no text; this Chance is drawn for every inspection, but InspectionRtf draws
    // only when text is made.
    if (!w.rng.Chance(0.03)) {
      int amended = v.amends >= 0 ? code_of[static_cast<size_t>(v.amends)] : 0;
      rtf = InspectionRtf(w.rng, v.kind, amended);
    }
    w.Put("IMOVELVISTORIA",
          {Int(p.office), Int(p.code), Int(code_of[i]),
           v.amends >= 0 ? Int(code_of[static_cast<size_t>(v.amends)]) : vcl::Variant(),
           OptInt(v.contract), Int(v.kind), Date(requested), Date(done),
           rtf.empty() ? vcl::Variant() : Text(rtf), Int(w.rng.Pick(office.users))});
    // Counts office 1's inspections requested in June 2024 for the printed summary.
    if (p.office == 1 && requested >= MakeDay(2024, 6, 1) && requested <= MakeDay(2024, 6, 30))
      ++w.summary.inspections_june_2024;
  }
}

}  // namespace

void SeedContractsInsuranceInspections(AgencyWorld& w) {
  static const std::vector<std::string> kCover = {
      "Incêndio, raio e explosão", "Incêndio, raio, explosão e danos elétricos",
      "Incêndio, vendaval, granizo e responsabilidade civil",
      "Cobertura básica contra incêndio e perda de aluguel",
      "Compreensivo residencial: incêndio, roubo, danos elétricos e vidros"};
  std::map<int, int> contract_codes;
  for (Property& p : w.properties) {
    std::vector<Inspection> inspections;
    // Only negotiations 1 and 2 outside category 3 can have contracts.
    bool rentable = (p.negotiation == 1 || p.negotiation == 2) && p.category != 3;
    int docs = 0;
    if (rentable && w.rng.Chance(0.65)) {
      p.has_contract = true;
      // The first contract starts anywhere from 400 days before to 520 days after the data start.
      Day start = static_cast<Day>(w.rng.Range(DataStart() - 400, DataStart() + 520));
      // At most two contracts per property, each lasting 912 days; none starts within 20 days of
      // the data end.
      for (int n = 0; n < 2 && start < DataEnd() - 20; ++n) {
        start = Workday(start);
        Day end = start + 912;
        // Contract codes count from 1 per office, since the map defaults to 0.
        int contract = ++contract_codes[p.office];
        int tenant = w.rng.Pick(w.tenants);
        w.Put("CONTRATO", {Int(p.office), Int(contract), Int(p.code), Int(tenant), Date(start),
                           Date(end), Money(p.rent > 0 ? p.rent : 1500)});
        size_t move_in = inspections.size();
        // The move-in inspection is requested a week before the start and done two days before it.
        inspections.push_back({start - 7, start - 2, 0, contract});
        if (w.rng.Chance(0.25)) {
          Day req = start + static_cast<Day>(w.rng.Range(5, 20));
          // The addendum stores the move-in's list position; WriteInspections turns it into that
          // inspection's code.
          inspections.push_back(
              {req, req + static_cast<Day>(w.rng.Range(1, 5)), 3, 0, static_cast<int>(move_in)});
        }
        // A move-out is only recorded for contracts ending inside the data window.
        if (end < DataEnd()) inspections.push_back({end - 3, end + 1, 1, contract});
        // Yearly insurance policies over the contract.
        if (w.rng.Chance(0.7)) {
          int insurer = w.rng.Pick(w.insurers);
          std::string cover = w.rng.Pick(kCover);
          // One policy a year from the start while before min(end, DataEnd+200). For example, a
          // 912-day contract starting early enough gets policies at days 0, 365 and 730.
          for (Day s = start; s < std::min(end, DataEnd() + 200); s += 365) {
            char number[40];
            // Each draw is its own statement so that argument evaluation order can't change the
            // data; n4 is drawn first though printed last.
            const int n4 = static_cast<int>(w.rng.Range(1, 999999));
            const int n3 = static_cast<int>(w.rng.Range(1, 9999));
            const int n2 = static_cast<int>(w.rng.Range(10, 18));
            const int n1 = static_cast<int>(w.rng.Range(1, 99));
            std::snprintf(number, sizeof number, "%02d.%02d.%04d.%06d", n1, n2, n3, n4);
            // Document numbers count per property across both contracts. The insured value is the
            // larger of the sale price and 100 months' rent.
            w.Put("IMOVELDOC",
                  {Int(p.office), Int(p.code), Int(++docs), Int(insurer), Text(number), Date(s),
                   Date(s + 364), Text(cover), Money(std::max(p.sale, p.rent * 100))});
          }
        }
        // A second contract needs the first to end more than 120 days before the data end and a
        // 60% draw to pass; it starts 15–90 days after the first ends.
        if (end + 120 >= DataEnd() || !w.rng.Chance(0.6)) break;
        start = end + static_cast<Day>(w.rng.Range(15, 90));
      }
    }
    // About 15% of properties get one agency inspection anywhere in the window, whether or not
    // they rent.
    if (w.rng.Chance(0.15)) {
      Day req = static_cast<Day>(w.rng.Range(DataStart(), DataEnd() - 10));
      inspections.push_back({req, req + static_cast<Day>(w.rng.Range(1, 6)), 2, 0});
    }
    // A few inspections by the agency in June 2024 for the report's demo.
    if (p.office == 1 && p.code % 17 == 3) {
      // Office 1 properties whose code has remainder 3 mod 17 get a request from June 3 to June 22
      // (3 + code%20), before workday adjustment.
      Day req = MakeDay(2024, 6, 3) + static_cast<Day>(p.code % 20);
      inspections.push_back({req, req + 2, 2, 0});
    }
    WriteInspections(w, p, inspections);
  }
}

}  // namespace agency_seed
