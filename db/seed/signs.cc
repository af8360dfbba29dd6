// The signs: each office's signs and a day-by-day simulation of their stock
// (bought, placed at properties, brought back, written off, one sign closed
// and one closed and started again), written as sign movements in date order.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "db/seed/seed_values.h"
#include "db/seed/steps.h"

namespace agency_seed {

namespace {

// One sign movement before numbering. order counts the sign's movements as they are created and
// breaks ties between movements on the same day.
struct SignMove {
  Day day;
  int sign;
  int order;
  // 0 purchase, 1 placed at a property, 2 brought back, 3 written off, 4 closing.
  int type;
  int property;
  double quantity;
  // The supplier for purchases and 0, written as null, for all others; price is likewise set only
  // on purchases.
  int person;
  double price;
  int remark;  // index into SignRemarks(); acquisitions carry an invoice
  int invoice;
};

const std::vector<std::string>& SignRemarks() {
  static const std::vector<std::string> v = {
      "Compra de placas",                        // 0
      "Instalação de placa no imóvel",           // 1
      "Placa instalada na fachada",              // 2
      "Retirada de placa - imóvel negociado",    // 3
      "Retirada de placa - fim do anúncio",      // 4
      "Placa recolhida para manutenção",         // 5
      "Placa danificada - descarte",             // 6
      "Placa furtada",                           // 7
      "Placa desbotada - descarte",              // 8
      "Inventário: estoque da placa encerrado",  // 9
      "Recolhimento geral para inventário",      // 10
  };
  return v;
}

// Simulates one sign's stock day by day. Units go out to properties and
// come back, are bought when the agency runs short, and sometimes written
// off. On `close_day` every placed unit comes back, the rest is written off
// and a closing movement (type 4) ends the sign; with `restart` it is
// bought again and goes on.
void SimulateSign(AgencyWorld& w, int sign, double rate, Day close_day,
                  bool restart, const std::vector<size_t>& targets, std::vector<SignMove>& moves,
                  double& stock, double& total) {
  struct Placement {
    int property;
    double quantity;
  };
  // Units now at properties. stock holds the units on hand, and total the units owned, on hand
  // plus placed.
  std::vector<Placement> placed;
  int order = 0;
  auto add = [&](Day d, int type, int property, double q, int person, double price, int remark,
                 int invoice) {
    moves.push_back({d, sign, ++order, type, property, q, person, price, remark, invoice});
  };
  auto buy = [&](Day d) {
    // Purchases come in multiples of five, e.g. a draw of 4 gives 20 units, at a unit price drawn
    // in cents, e.g. 3850 gives 38.50.
    double q = 5.0 * static_cast<double>(w.rng.Range(2, 8));
    double price = static_cast<double>(w.rng.Range(3850, 14500)) / 100.0;
    const int invoice = static_cast<int>(w.rng.Range(1000, 999999));
    const int supplier = w.rng.Pick(w.suppliers);
    add(d, 0, 0, q, supplier, price, 0, invoice);
    stock += q;
    total += q;
  };
  bool closed = false;
  buy(Workday(DataStart() + static_cast<Day>(w.rng.Range(0, 20))));
  for (Day d = DataStart(); d <= DataEnd(); ++d) {
    if (Weekday(d) == 0) continue;
    // Closing happens once, on the first non-Sunday on or after close_day. Placed units come back,
    // what is on hand is written off, and total drops by that stock, which leaves it at 0.
    if (close_day && !closed && d >= close_day) {
      for (const Placement& pl : placed) {
        add(d, 2, pl.property, pl.quantity, 0, 0, 10, 0);
        stock += pl.quantity;
      }
      placed.clear();
      if (stock > 0) add(d, 3, 0, stock, 0, 0, 8, 0);
      total -= stock;
      stock = 0;
      add(d, 4, 0, 0, 0, 0, 9, 0);
      closed = true;
      if (!restart) return;
      buy(Workday(d + 1));
      // The loop's ++d then resumes on the day after the repurchase, so no other movement shares
      // that day.
      d = Workday(d + 1);
      continue;
    }
    // Each day has the whole part of rate in events, plus one more with the fractional chance:
    // rate 2.3 gives 2 events, and 3 on about 30% of days.
    double events = std::floor(rate) + (w.rng.Chance(rate - std::floor(rate)) ? 1 : 0);
    for (int e = 0; e < events; ++e) {
      // A return is forced when nothing is on hand. The chosen placement is swapped with the last
      // one and popped, since order in placed does not matter.
      if (!placed.empty() && (stock < 1 || w.rng.Chance(0.47))) {
        size_t i = static_cast<size_t>(w.rng.Next() % placed.size());
        add(d, 2, placed[i].property, placed[i].quantity, 0, 0, static_cast<int>(w.rng.Range(3, 5)),
            0);
        stock += placed[i].quantity;
        placed[i] = placed.back();
        placed.pop_back();
      } else if (w.rng.Chance(0.96)) {
        // Buying whenever fewer than 3 units are on hand keeps stock at 1 or more after placing at
        // most 2.
        if (stock < 3 || w.rng.Chance(0.01)) buy(d);
        double q = w.rng.Chance(0.8) ? 1 : 2;
        const Property& p = w.properties[w.rng.Pick(targets)];
        add(d, 1, p.code, q, 0, 0, static_cast<int>(w.rng.Range(1, 2)), 0);
        stock -= q;
        placed.push_back({p.code, q});
      } else if (stock >= 1) {
        add(d, 3, 0, 1, 0, 0, static_cast<int>(w.rng.Range(6, 8)), 0);
        stock -= 1;
        total -= 1;
      }
    }
  }
}

}  // namespace

void SeedSigns(AgencyWorld& w) {
  static const double kSizes[][2] = {{1.00, 0.60}, {1.00, 0.60}, {2.00, 1.00},
                                     {3.00, 1.00}, {0.80, 0.50}, {1.20, 0.80}};
  static const char* kRefPrefix[] = {"VND", "ALG", "VAL", "LAN", "VDA", "OBR"};
  const double per_scale = 10500.0;
  for (Office& office : w.offices) {
    // Office 1 gets 6 + scale/2 regular signs plus one extra sign that never moves. Its last
    // regular sign is closed for good, and the one before it is closed and restarted. For other
    // offices these markers are 0, which no sign number matches.
    int signs = office.code == 1 ? 6 + w.scale / 2 : 4 + w.scale / 4;
    int retired = office.code == 1 ? signs : 0;
    int restarted = office.code == 1 ? signs - 1 : 0;
    int never_moved = office.code == 1 ? signs + 1 : 0;
    int total_signs = signs + (office.code == 1 ? 1 : 0);
    double share = office.code == 1 ? 0.68 : 0.32;
    int workdays = (DataEnd() - DataStart()) * 6 / 7;
    // Events per sign per workday, with workdays taken as six of every seven days: at scale 1,
    // office 1's 6 signs share 10500 × 0.68 = 7140 events, 1190 each.
    double rate = per_scale * w.scale * share / (signs * static_cast<double>(workdays));

    std::vector<size_t> targets;
    for (size_t i : office.properties)
      if (!w.properties[i].written_off) targets.push_back(i);
    // Signs go only to properties not written off, or to any of the office's properties when none
    // qualifies; this needs SeedProperties to have run.
    if (targets.empty()) targets = office.properties;

    std::vector<SignMove> moves;
    for (int sign = 1; sign <= total_signs; ++sign) {
      int type = (sign - 1) % 6;
      double stock = 0, total = 0;
      if (sign != never_moved) {
        Day close_day = sign == retired     ? MakeDay(2023, 9, 1)
                        : sign == restarted ? MakeDay(2023, 3, 1)
                                            : 0;
        SimulateSign(w, sign, rate, close_day, sign == restarted, targets, moves, stock,
                     total);
      }
      // One sign in five (numbers 3, 8, 13 …) has no reference. Type cycles through the six sizes,
      // so sign 7 is type 0 again. The code is PL, the office and four digits, e.g. PL10007.
      std::string ref = sign % 5 == 3 ? "" : std::string(kRefPrefix[type]) + "-" + Pad(sign, 3);
      w.Put("PLACA", {Int(office.code), Int(sign), OptText(ref),
                      Text("PL" + std::to_string(office.code) + Pad(sign, 4)), Int(type + 1),
                      Money(kSizes[type][0]), Money(kSizes[type][1]), Num(stock), Num(total)});
    }
    // The movements of all the office's signs are numbered per office in date order, then by sign,
    // then in order of creation.
    std::stable_sort(moves.begin(), moves.end(), [](const SignMove& a, const SignMove& b) {
      if (a.day != b.day) return a.day < b.day;
      if (a.sign != b.sign) return a.sign < b.sign;
      return a.order < b.order;
    });
    int code = 0;
    for (const SignMove& m : moves) {
      std::string remark = SignRemarks()[static_cast<size_t>(m.remark)];
      if (m.invoice) remark += " - NF " + std::to_string(m.invoice);
      w.Put("PLACAMOVIMENTO", {Int(office.code), Int(++code), Int(m.type), Date(m.day), Int(m.sign),
                               Int(m.property), Num(m.quantity), OptInt(m.person),
                               m.price > 0 ? Money(m.price) : vcl::Variant(), Text(remark)});
      if (office.code == 1 && m.day >= MakeDay(2024, 6, 1) && m.day <= MakeDay(2024, 6, 30))
        ++w.summary.sign_movements_june_2024;
    }
  }
}

}  // namespace agency_seed
