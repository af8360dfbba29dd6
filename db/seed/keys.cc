// The keys: each property's keys with their places on the boards, and their
// hand-outs, returns and write-offs. Seven keys of office 1 follow a script on
// the last day and on the first working day of 2024, so that the receipts of
// those days show the cases the reports must handle.
#include <algorithm>
#include <string>
#include <vector>

#include "db/seed/person_names.h"
#include "db/seed/seed_values.h"
#include "db/seed/steps.h"

namespace agency_seed {

namespace {

struct KeyMove {
  Day day;
  int type;
  int user;
  int person;
  std::string name;
  std::string remark;
};

struct Taker {
  int person;
  std::string name;
};

Taker RandomTaker(AgencyWorld& w) {
  static const std::vector<std::string> kTyped = {"Carlos Henrique (corretor parceiro)",
                                                  "Eletricista Sr. Jorge",
                                                  "Encanador Pedro Lima",
                                                  "Fotógrafo Lucas Prado",
                                                  "Vistoriador Márcio Tavares",
                                                  "Diarista Dona Rosa",
                                                  "Pintor Antônio Reis",
                                                  "Chaveiro São Jorge",
                                                  "Avaliador Sérgio Conceição"};
  double u = w.rng.Unit();
  if (u < 0.55) return {w.rng.Pick(w.takers), w.rng.Chance(0.15) ? std::string(" ") : ""};
  if (u < 0.9) return {0, w.rng.Chance(0.5) ? w.rng.Pick(kTyped) : PersonName(w.rng)};
  return {w.rng.Pick(w.takers), PersonName(w.rng)};
}

std::string HandOutRemark(Prng& rng) {
  static const std::vector<std::string> kRemarks = {"Visita com cliente",
                                                    "Visita de corretor parceiro",
                                                    "Avaliação para venda",
                                                    "Manutenção elétrica",
                                                    "Manutenção hidráulica",
                                                    "Vistoria de entrada",
                                                    "Vistoria de saída",
                                                    "Limpeza",
                                                    "Fotos para anúncio",
                                                    "Medição para reforma",
                                                    ""};
  return rng.Pick(kRemarks);
}

std::string ReturnRemark(Prng& rng) {
  static const std::vector<std::string> kRemarks = {"Devolvida em ordem", "Devolvida",
                                                    "Devolvida com atraso", ""};
  return rng.Pick(kRemarks);
}

// Random hand-outs and returns of one key from `from` to `to`. Returns
// false when the key was written off. With `close` the last hand-out is
// always answered by a return on or before `to`.
bool KeyTimeline(AgencyWorld& w, const Office& office, std::vector<KeyMove>& moves, Day from,
                 Day to, bool close) {
  Day t = from + static_cast<Day>(w.rng.Range(0, 40));
  while (true) {
    t = Workday(t);
    if (t > to) return true;
    Taker taker = RandomTaker(w);
    moves.push_back(
        {t, 1, w.rng.Pick(office.users), taker.person, taker.name, HandOutRemark(w.rng)});
    Day back = w.rng.Chance(0.35) ? t : t + static_cast<Day>(w.rng.Range(1, 6));
    if (!close && w.rng.Chance(0.04)) {  // never came back through the desk
      t = back + static_cast<Day>(w.rng.Range(5, 40));
      continue;
    }
    back = Workday(back);
    if (back > to) {
      if (!close) return true;  // still out at the end of the data
      back = to;
    }
    if (!close && w.rng.Chance(0.012)) {
      static const std::vector<std::string> kLost = {"Chave extraviada pelo cliente",
                                                     "Fechadura trocada pelo proprietário",
                                                     "Chave quebrada na fechadura"};
      moves.push_back({back, 3, w.rng.Pick(office.users), 0, "", w.rng.Pick(kLost)});
      return false;
    }
    moves.push_back(
        {back, 2, w.rng.Pick(office.users), taker.person, taker.name, ReturnRemark(w.rng)});
    t = back + static_cast<Day>(w.rng.Range(7, 55));
  }
}

// One day's hand-outs of seven keys of office 1, so that the receipts of
// that day show one taker with several keys (one of them returned the same
// day), a typed taker name, and one taker served by two users.
void ScriptDay(AgencyWorld& w, const Office& office, Day day, int slot,
               std::vector<KeyMove>& moves) {
  const Day before = day - (Weekday(day) == 1 ? 2 : 1);
  auto user = [&](size_t i) { return office.users[std::min(i, office.users.size() - 1)]; };
  const int taker_a = w.takers[0];
  const int taker_c = w.takers[w.takers.size() > 1 ? 1 : 0];
  const std::string typed_b = "Roberto Almeida (corretor parceiro)";
  switch (slot) {
    case 0:
      moves.push_back({day, 1, user(1), taker_a, "", "Visita com cliente"});
      break;
    case 1:  // out the day before to someone else, never returned
      moves.push_back({before, 1, user(2), 0, "Eletricista Sr. Jorge", "Manutenção elétrica"});
      moves.push_back({day, 1, user(1), taker_a, "", "Visita com cliente"});
      break;
    case 2:  // returned the same day: no receipt
      moves.push_back({day, 1, user(1), taker_a, "", "Visita com cliente"});
      moves.push_back({day, 2, user(1), taker_a, "", "Devolvida em ordem"});
      break;
    case 3:
    case 4:
      moves.push_back({day, 1, user(2), 0, typed_b, "Visita de corretor parceiro"});
      break;
    case 5:
      moves.push_back({day, 1, user(1), taker_c, "", "Avaliação para venda"});
      break;
    case 6:
      moves.push_back({day, 1, user(3), taker_c, "", "Fotos para anúncio"});
      break;
  }
}

}  // namespace

void SeedKeys(AgencyWorld& w) {
  static const std::vector<std::string> kReferences = {
      "Chave da porta principal", "Chave do portão", "Controle do portão eletrônico",
      "Chave da porta dos fundos", "Cadeado do portão"};
  int place = 0;
  for (Office& office : w.offices) {
    int board = 0, column = 10, row = 8;
    int scripted = 0;
    std::vector<int> script_users = office.users;
    for (size_t index : office.properties) {
      const Property& p = w.properties[index];
      int keys = 1 + static_cast<int>(w.rng.Weighted({50, 35, 15}));
      if (p.category == 2 && keys > 2) keys = 2;
      for (int k = 1; k <= keys; ++k) {
        if (++column > 10) {
          column = 1;
          if (++row > 8) {
            row = 1;
            ++board;
          }
        }
        ++place;
        w.Put("LOCALCHAVE", {Int(place), Int(office.code), Text("Q" + Pad(board, 2)), Int(column),
                             Int(row), Text("Quadro " + std::to_string(board) + " - recepção")});
        std::vector<KeyMove> moves;
        bool active = true;
        bool script = office.code == 1 && k == 1 && !p.written_off && scripted < 14;
        if (script && scripted < 7) {
          KeyTimeline(w, office, moves, DataStart(), DataEnd() - 5, true);
          ScriptDay(w, office, DataEnd(), scripted++, moves);
        } else if (script) {
          // Hand-outs of the first working day of 2024 whose returns were
          // never recorded: the keys went out again a week later.
          KeyTimeline(w, office, moves, DataStart(), NewYearDay() - 8, true);
          ScriptDay(w, office, NewYearDay(), scripted++ - 7, moves);
          KeyTimeline(w, office, moves, NewYearDay() + 7, DataEnd(), false);
        } else {
          active = KeyTimeline(w, office, moves, DataStart(), DataEnd(), false);
        }
        Day written_off = active ? 0 : moves.back().day;
        w.Put("IMOVELCHAVE", {Int(office.code), Int(p.code), Int(k), Text(kReferences[k - 1]),
                              Text("CH-" + Pad(p.code, 5) + "-" + std::to_string(k)), Int(place),
                              written_off ? Date(written_off) : vcl::Variant()});
        for (size_t s = 0; s < moves.size(); ++s) {
          const KeyMove& m = moves[s];
          w.Put("IMOVELCHAVEMOVIMENTO",
                {Int(office.code), Int(p.code), Int(k), Int(static_cast<int64_t>(s + 1)),
                 Int(m.type), Date(m.day), Int(m.user), OptInt(m.person),
                 m.name.empty() ? vcl::Variant() : Text(m.name), OptText(m.remark)});
          if (office.code == 1 && m.type == 1 && (m.day == DataEnd() || m.day == NewYearDay())) {
            bool answered = s + 1 < moves.size() && moves[s + 1].type != 1;
            bool last = m.day == DataEnd();
            ++(last ? w.summary.key_handouts_last_day : w.summary.key_handouts_new_year);
            if (!answered)
              ++(last ? w.summary.key_handouts_last_day_open
                      : w.summary.key_handouts_new_year_open);
          }
        }
      }
    }
  }
}

}  // namespace agency_seed
