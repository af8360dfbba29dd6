/*
 * Serves the schedule API and the schedules page. Each API route finds the caller through the
 * gate, then runs a ScheduleDesk method that reads or writes the schedule store. Creating and
 * changing a schedule take the same path: ApplyFields checks the body's shape and types, then
 * CheckSchedule checks it against the catalogue and the clock. After that the next time is worked
 * out, the row is stored, the change is audited, and the clock is poked. Run now and resend first
 * check the delivery bounds, then hand the work to the clock or the deliverer. Any Refusal thrown
 * below WithCaller becomes an error answer.
 */
#include "host/report-server/http/schedule_routes.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <set>

#include "host/report-server/auth/secret.h"
#include "host/report-server/http/download_name.h"
#include "host/report-server/http/http_json.h"
#include "host/report-server/http/json_body.h"
#include "host/report-server/http/refusal_status.h"
#include "host/report-server/mailer/mime_message.h"
#include "host/report-server/forms/office_scope.h"
#include "host/report-server/runs/run_request.h"
#include "host/report-server/http/pages/schedule_page.h"
#include "host/report-server/scheduler/zone_time.h"
#include "host/report-server/store/audit.h"
#include "host/report-server/store/times.h"
#include "host/vcl/exceptions.h"

namespace reportserver {

namespace {

using nlohmann::json;
using httplib::Request;
using httplib::Response;

// Bound on the addresses one schedule or one resend may mail; Recipients enforces it.
constexpr size_t kMostRecipients = 50;
// Cap on all schedules in the portal, whoever owns them, checked in Create.
constexpr size_t kMostSchedules = 1000;
// Only this many of a schedule's deliveries go into its JSON.
constexpr size_t kDeliveriesShown = 50;

// Shortcut for the 400-kind refusal that every body check below throws; WithCaller turns it into
// the answer.
Refusal Invalid(const std::string& why) { return Refusal(RefusalKind::kInvalid, why); }

// The JSON body of a request; a body that cannot be read is refused.
json BodyOf(const Request& req) {
  // ReadJsonBody yields either a value or a problem; the problem text becomes the refusal shown to
  // the person.
  JsonBody read = ReadJsonBody(req.body);
  if (!read.ok()) throw Invalid(read.problem);
  return std::move(read.value);
}

// Any non-array, or any item that is not a string, refuses the whole field, so a partly read list
// is never applied; an empty array returns empty.
std::vector<std::string> Strings(const json& value, const char* field) {
  if (!value.is_array()) throw Invalid(std::string("'") + field + "' deve ser uma lista de textos");
  std::vector<std::string> items;
  for (const json& item : value) {
    if (!item.is_string()) throw Invalid(std::string("'") + field + "' deve ser uma lista de textos");
    items.push_back(item.get<std::string>());
  }
  return items;
}

std::vector<std::string> Formats(const json& value) {
  std::vector<std::string> formats = Strings(value, "formats");
  std::set<std::string> seen;
  for (const std::string& format : formats) {
    // Each format must be a key of DocumentTypes and appear once: ["pdf","pdf"] passes the first
    // insert and fails on the second.
    if (DocumentTypes().count(format) == 0 || !seen.insert(format).second) {
      throw Invalid("formato inválido ou repetido: '" + format +
                             "' (use html, pdf, txt, jsonl, xlsx ou csv)");
    }
  }
  // An empty list passes the loop untouched, so it is refused only here.
  if (formats.empty()) throw Invalid("'formats' deve ter ao menos um formato");
  return formats;
}

std::vector<std::string> Recipients(const json& value) {
  std::vector<std::string> recipients = Strings(value, "recipients");
  // The bound is inclusive: 1 to 50 addresses pass, while 0 or 51 are refused.
  if (recipients.empty() || recipients.size() > kMostRecipients) {
    throw Invalid("'recipients' deve ter de 1 a " + std::to_string(kMostRecipients) + " endereços");
  }
  // The first address mailer::IsMailAddress rejects is named in the refusal.
  for (const std::string& recipient : recipients) {
    if (!mailer::IsMailAddress(recipient)) throw Invalid("endereço de e-mail inválido: '" + recipient + "'");
  }
  return recipients;
}

// Applies the fields `body` names to `schedule`; whether the "when" changed.
bool ApplyFields(const json& body, store::ScheduleRecord& schedule, bool creating) {
  // The fields a body may name. "paused" is accepted only on a change, never on creation.
  static const std::set<std::string> known = {"report",  "params", "formats", "recipients",
                                              "every",   "at",     "weekdays", "day",
                                              "skip_empty", "paused"};
  if (!body.is_object()) throw Invalid("corpo inválido: envie um objeto JSON");
  bool when_changed = false;
  // Fields are applied in the body's order, straight onto `schedule`. A refusal partway out of the
  // loop leaves the copy half changed, but the caller then never stores it.
  for (const auto& [key, value] : body.items()) {
    if (known.count(key) == 0 || (creating && key == "paused")) {
      throw Invalid("campo desconhecido: '" + key + "'");
    }
    if (key == "report") {
      if (!value.is_string()) throw Invalid("'report' deve ser o nome de um relatório");
      schedule.report = value.get<std::string>();
    } else if (key == "params") {
      // EditList only proves the shape; the raw JSON value, not the parsed edits, is what the
      // schedule keeps.
      auto edits = EditList(value);
      if (!edits) throw Invalid(R"('params' deve ser [["NOME", "VALOR"], ...])");
      schedule.params = value;
    } else if (key == "formats") {
      schedule.formats = Formats(value);
    } else if (key == "recipients") {
      schedule.recipients = Recipients(value);
    } else if (key == "every" || key == "at") {
      if (!value.is_string()) throw Invalid("'" + key + "' deve ser um texto");
      (key == "every" ? schedule.every : schedule.at) = value.get<std::string>();
      // Only the fields of the "when" set this flag, so Change recomputes the next time only when
      // the timing could have moved.
      when_changed = true;
    } else if (key == "weekdays") {
      // The list is cleared first, so null empties it. Only the type is checked here, not the 1 to
      // 7 range.
      schedule.weekdays.clear();
      if (!value.is_null()) {
        if (!value.is_array()) throw Invalid("'weekdays' deve ser uma lista de números de 1 a 7");
        for (const json& day : value) {
          if (!day.is_number_integer()) throw Invalid("'weekdays' deve ser uma lista de números de 1 a 7");
          schedule.weekdays.push_back(day.get<int>());
        }
      }
      when_changed = true;
    } else if (key == "day") {
      if (value.is_number_integer()) {
        // An integer is kept as its decimal text (15 becomes "15"). A string is kept as given, and
        // null becomes "", meaning no day.
        schedule.day = std::to_string(value.get<long long>());
      } else if (value.is_string() || value.is_null()) {
        schedule.day = value.is_null() ? "" : value.get<std::string>();
      } else {
        throw Invalid("'day' deve ser um dia de 1 a 28, ou \"last\"");
      }
      when_changed = true;
    } else if (key == "skip_empty" || key == "paused") {
      if (!value.is_boolean()) throw Invalid("'" + key + "' deve ser true ou false");
      (key == "skip_empty" ? schedule.skip_empty : schedule.paused) = value.get<bool>();
    }
  }
  if (creating) {
    // A new schedule needs these five fields; on a change, absent fields keep their stored values.
    for (const char* needed : {"report", "formats", "recipients", "every", "at"}) {
      if (!body.contains(needed)) throw Invalid(std::string("falta o campo '") + needed + "'");
    }
  }
  // Only the fields of its kind of "when" stay.
  if (schedule.every != "week") schedule.weekdays.clear();
  // Changing "every" from "month" to "week" thus drops a stored day, and changing from "week"
  // drops the weekdays.
  if (schedule.every != "month") schedule.day.clear();
  return when_changed;
}

// The schedule as the caller asks for it: a report the catalogue has,
// parameters its form takes (relative dates as today's), an office the
// caller may schedule for, a valid "when".
void CheckSchedule(Catalogue& catalogue, const ScheduleClock& clock, const auth::Caller& caller,
                   store::ScheduleRecord& schedule, const std::string& zone) {
  // An unknown report answers 404 rather than 400.
  const ReportEntry* report = catalogue.Find(schedule.report);
  if (!report) throw Refusal(RefusalKind::kNotFound, "relatório desconhecido");
  try {
    // The result is thrown away. The call is here so that a "when" the clock cannot read raises
    // vcl::Exception, which becomes a 400 carrying the clock's message.
    clock.NextAfter(schedule, store::NowMs());
  } catch (const vcl::Exception& e) {
    throw Invalid(e.what());
  }
  // The stored params, with relative dates made today's in `zone`, are checked here as a run made
  // now would have them.
  std::vector<hosting::Edit> edits = ParamsForToday(schedule, zone);
  // An empty problem means the edits pass.
  if (std::string problem = FreeSqlRefusal(*report, edits); !problem.empty()) throw Invalid(problem);
  // The office the runs will be for, by the same rule as a run request.
  schedule.office = AllowedOffice(catalogue, *report, caller.offices, std::move(edits), nullptr).office;
}

// Null unless the schedule is monthly with a day. "last" stays text, "15" becomes the number 15,
// and text that is not wholly digits, such as "15x", is returned as stored.
json DayJson(const store::ScheduleRecord& schedule) {
  if (schedule.every != "month" || schedule.day.empty()) return nullptr;
  if (schedule.day == "last") return "last";
  int day = 0;
  const char* end = schedule.day.data() + schedule.day.size();
  const auto read = std::from_chars(schedule.day.data(), end, day);
  // A day the store holds as some other text is shown as it is.
  if (read.ec != std::errc() || read.ptr != end) return schedule.day;
  return day;
}

// Each call opens its own ScheduleStore and queries deliveries and the last run, so a list costs
// two queries per schedule.
json ScheduleJson(store::Store& store, const store::ScheduleRecord& schedule, const std::string& zone) {
  store::ScheduleStore schedules(store);
  json deliveries = json::array();
  for (const auto& delivery : schedules.DeliveriesOfSchedule(schedule.id, kDeliveriesShown)) {
    deliveries.push_back({{"run", delivery.run},
                          {"recipient", delivery.recipient},
                          {"at", store::IsoTime(delivery.at_ms)},
                          {"state", delivery.state},
                          {"detail", delivery.detail}});
  }
  const std::string last_run = schedules.LastRun(schedule.id);
  // next_ms is in milliseconds and is cut to whole seconds before being shown in `zone`; an empty
  // last run appears as null.
  return {{"id", schedule.id},
          {"report", schedule.report},
          {"params", schedule.params},
          {"formats", schedule.formats},
          {"recipients", schedule.recipients},
          {"every", schedule.every},
          {"at", schedule.at},
          {"weekdays", schedule.weekdays},
          {"day", DayJson(schedule)},
          {"skip_empty", schedule.skip_empty},
          {"owner", schedule.owner},
          {"paused", schedule.paused},
          {"next", scheduler::Iso8601(scheduler::Instant(std::chrono::seconds(schedule.next_ms / 1000)), zone)},
          {"last_run", last_run.empty() ? json(nullptr) : json(last_run)},
          {"deliveries", deliveries}};
}

// The row of a change made already: the answer goes either way.
void Audit(store::Store& store, const auth::Caller& caller, const Request& req,
           const std::string& action, const std::string& target, const std::string& outcome) {
  store::AuditTrail(store).AppendOrTell(
      {store::NowMs(), caller.user, auth::ClientAddress(req), action, target, outcome});
}

// Runs `answer` with the caller, turning refusals into answers.
template <typename Answer>
void WithCaller(auth::HttpGate& gate, const Request& req, Response& res, Answer answer) {
  // Without a caller the answer is 401, and `answer` never runs.
  auto caller = gate.CallerOf(req);
  if (!caller) return SendError(res, 401, "acesso negado");
  try {
    answer(*caller);
  } catch (const Refusal& refusal) {
    SendRefusal(res, refusal);
  } catch (const std::exception& e) {
    // What is not a refusal is the store failing under the request: the
    // person is told, and may try again.
    SendError(res, 503, std::string("o portal não conseguiu usar seu banco de dados: ") + e.what());
  }
}

store::ScheduleRecord VisibleSchedule(store::Store& store, const auth::Caller& caller,
                                      const std::string& id) {
  // A missing schedule and one outside the caller's scope get the same 404 and text, so someone
  // outside the scope cannot tell whether the id exists.
  auto schedule = store::ScheduleStore(store).Find(id);
  if (!schedule || !store::ScheduleStore::Visible(caller.Scope(), *schedule)) {
    throw Refusal(RefusalKind::kNotFound, "agendamento desconhecido");
  }
  return *schedule;
}

void MayChange(const auth::Caller& caller) {
  // Only the atendente role is refused here; ownership is checked in the overload below.
  if (caller.role == store::Role::kAtendente) {
    throw Refusal(RefusalKind::kNotAllowed, "só gerentes e administradores agendam relatórios");
  }
}

// A schedule runs and mails in its owner's name: only they, or an
// administrador, change, run or delete it. A gerente sees the schedules of
// their offices, to read.
void MayChange(const auth::Caller& caller, const store::ScheduleRecord& schedule) {
  MayChange(caller);
  // A gerente who did not create the schedule is refused, while an administrador always passes.
  if (caller.user != schedule.owner && caller.role != store::Role::kAdministrador) {
    throw Refusal(RefusalKind::kNotAllowed,
                  "só quem criou o agendamento, ou um administrador, pode alterá-lo, executá-lo ou excluí-lo");
  }
}

// A delivery asked for by hand within the person's bounds; else kTooMany.
void WithinDeliveryBounds(Deliverer& deliverer, const std::string& person, size_t recipients) {
  // An empty string from the deliverer means the delivery is within the person's bounds.
  const std::string refusal = deliverer.ByHandRefusal(person, recipients);
  if (!refusal.empty()) throw Refusal(RefusalKind::kTooMany, refusal);
}

// What the routes work on; outlives the server.
struct ScheduleDesk {
  Catalogue& catalogue;
  Runner& runner;
  auth::HttpGate& gate;
  store::Store& store;
  ScheduleClock& clock;
  Deliverer& deliverer;
  // Held by value, unlike the members above, which are references to objects that outlive the
  // server.
  std::string zone;

  void List(const auth::Caller& caller, const Request& req, Response& res);
  void Show(const auth::Caller& caller, const Request& req, Response& res);
  void Create(const auth::Caller& caller, const Request& req, Response& res);
  void Change(const auth::Caller& caller, const Request& req, Response& res);
  void Remove(const auth::Caller& caller, const Request& req, Response& res);
  void RunNow(const auth::Caller& caller, const Request& req, Response& res);
  void Resend(const auth::Caller& caller, const Request& req, Response& res);
};

void ScheduleDesk::List(const auth::Caller& caller, const Request&, Response& res) {
  json list = json::array();
  // The caller's scope decides which schedules appear.
  for (const auto& schedule : store::ScheduleStore(store).List(caller.Scope())) {
    list.push_back(ScheduleJson(store, schedule, zone));
  }
  SendJson(res, 200, list);
}

void ScheduleDesk::Show(const auth::Caller& caller, const Request& req, Response& res) {
  // matches[1] is the id the route's pattern captured.
  SendJson(res, 200, ScheduleJson(store, VisibleSchedule(store, caller, req.matches[1]), zone));
}

void ScheduleDesk::Create(const auth::Caller& caller, const Request& req, Response& res) {
  // The role is checked before the body is read, so an atendente gets 403 even when the body is
  // malformed.
  MayChange(caller);
  const json body = BodyOf(req);
  store::ScheduleRecord schedule;
  // The return is ignored because a new schedule always has its next time worked out below.
  ApplyFields(body, schedule, true);
  CheckSchedule(catalogue, clock, caller, schedule, zone);
  store::ScheduleStore schedules(store);
  // The count uses an administrador scope over every office ("*"), so it counts the whole portal
  // rather than the caller's offices.
  if (schedules.List({caller.user, store::Role::kAdministrador, {"*"}}).size() >= kMostSchedules) {
    throw Refusal(RefusalKind::kConflict, "o portal já tem " + std::to_string(kMostSchedules) +
                                              " agendamentos, o máximo; exclua algum antes");
  }
  // The id, owner and times are set only after every check passes; none of them is a field the
  // body may name.
  schedule.id = auth::RandomSecret(8);
  schedule.owner = caller.user;
  schedule.created_ms = store::NowMs();
  schedule.next_ms = clock.NextAfter(schedule, schedule.created_ms);
  schedules.Create(schedule);
  Audit(store, caller, req, "schedule", schedule.id + " " + schedule.report, "criado");
  // Poked after the row is stored, so the clock finds the new next time when it looks again.
  clock.Poke();
  SendJson(res, 201, ScheduleJson(store, schedule, zone));
}

void ScheduleDesk::Change(const auth::Caller& caller, const Request& req, Response& res) {
  // Visibility comes first (404), then permission (403), so a schedule outside the scope never
  // reveals that it exists through a 403.
  store::ScheduleRecord schedule = VisibleSchedule(store, caller, req.matches[1]);
  MayChange(caller, schedule);
  // Read before ApplyFields, which may change `paused`.
  const bool was_paused = schedule.paused;
  const json body = BodyOf(req);
  const bool when_changed = ApplyFields(body, schedule, false);
  CheckSchedule(catalogue, clock, caller, schedule, zone);
  // A schedule taken up again waits for its next time: what it missed
  // while paused does not run.
  if (when_changed || (was_paused && !schedule.paused)) {
    // With neither condition met, the stored next_ms is kept even when other fields change.
    schedule.next_ms = clock.NextAfter(schedule, store::NowMs());
  }
  // The row is stored only after every check above has passed.
  store::ScheduleStore(store).Update(schedule);
  Audit(store, caller, req, "schedule", schedule.id + " " + schedule.report,
        schedule.paused ? "alterado (pausado)" : "alterado");
  clock.Poke();
  SendJson(res, 200, ScheduleJson(store, schedule, zone));
}

void ScheduleDesk::Remove(const auth::Caller& caller, const Request& req, Response& res) {
  store::ScheduleRecord schedule = VisibleSchedule(store, caller, req.matches[1]);
  MayChange(caller, schedule);
  store::ScheduleStore(store).Remove(schedule.id);
  Audit(store, caller, req, "schedule", schedule.id + " " + schedule.report, "excluído");
  clock.Poke();
  SendJson(res, 200, {{"id", schedule.id}});
}

void ScheduleDesk::RunNow(const auth::Caller& caller, const Request& req, Response& res) {
  store::ScheduleRecord schedule = VisibleSchedule(store, caller, req.matches[1]);
  MayChange(caller, schedule);
  // Its mail goes in the owner's name: counted in their bound.
  WithinDeliveryBounds(deliverer, schedule.owner, schedule.recipients.size());
  // The clock either starts a run or gives back the refusal, which is rethrown so WithCaller
  // answers it.
  RunRequest request = clock.RunNow(schedule);
  if (!request.run) throw *request.refusal;
  Audit(store, caller, req, "schedule", schedule.id + " " + schedule.report,
        "enviar agora: execução " + request.run->Id());
  // 202 because the run continues after the answer; the body gives its id to follow.
  SendJson(res, 202, {{"run", request.run->Id()}});
}

// The resend's body: {"recipients": [...]} and, optionally, "formats".
const json& ResendBody(const json& body) {
  if (!body.is_object() || !body.contains("recipients")) {
    throw Invalid(R"(corpo inválido: use {"recipients": ["endereço", ...]})");
  }
  for (const auto& [key, value] : body.items()) {
    if (key != "recipients" && key != "formats") throw Invalid("campo desconhecido: '" + key + "'");
  }
  return body;
}

void ScheduleDesk::Resend(const auth::Caller& caller, const Request& req, Response& res) {
  auto run = runner.Find(req.matches[1]);
  // A missing run and one outside the scope both answer 404.
  if (!run || !store::RunStore::Visible(caller.Scope(), run->Record())) {
    throw Refusal(RefusalKind::kNotFound, "execução desconhecida");
  }
  // Its owner sends it again, or a gerente or administrador who sees it.
  if (run->User() != caller.user && caller.role == store::Role::kAtendente) {
    throw Refusal(RefusalKind::kNotAllowed,
                  "só quem pediu a execução, um gerente ou um administrador pode reenviá-la");
  }
  const json body = BodyOf(req);
  ResendBody(body);
  // The bound is checked on the raw array size before Recipients checks the addresses. A non-array
  // skips this check and is then refused by Recipients.
  if (body["recipients"].is_array()) WithinDeliveryBounds(deliverer, caller.user, body["recipients"].size());
  DeliveryRequest delivery;
  delivery.run = run->Id();
  delivery.recipients = Recipients(body["recipients"]);
  delivery.requested_by = caller.user;
  delivery.by_hand = true;
  delivery.address = auth::ClientAddress(req);
  store::ScheduleStore schedules(store);
  // The lookup is empty for a run that no schedule made, and then no schedule is looked up.
  delivery.schedule = schedules.ScheduleOfRun(run->Id());
  auto schedule = delivery.schedule.empty() ? std::nullopt : schedules.Find(delivery.schedule);
  // The formats asked for, else the schedule's, else the printable one.
  if (body.contains("formats")) {
    delivery.formats = Formats(body["formats"]);
  } else {
    // A schedule that can no longer be found falls back to pdf, like a run that no schedule made.
    delivery.formats = schedule ? schedule->formats : std::vector<std::string>{"pdf"};
  }
  const std::string state = run->State()["state"].get<std::string>();
  // Only these two states are refused; any other state goes on to delivery.
  if (state == "failed" || state == "cancelled") {
    throw Refusal(RefusalKind::kConflict, "esta execução não terminou com documentos (" + state + ")");
  }
  // false means the deliverer would not take the delivery, and the person is told to try again
  // later.
  if (!deliverer.Deliver(delivery)) {
    throw Refusal(RefusalKind::kUnavailable, "entregas demais aguardando; tente de novo em alguns minutos");
  }
  SendJson(res, 202, {{"run", run->Id()}, {"recipients", delivery.recipients}});
}

}  // namespace

void InstallScheduleRoutes(httplib::Server& http, Catalogue& catalogue, Runner& runner,
                           auth::HttpGate& gate, store::Store& store, ScheduleClock& clock,
                           Deliverer& deliverer, const std::string& zone) {
  http.Get("/schedules", [&catalogue](const Request&, Response& res) {
    res.set_content(SchedulesPage(catalogue), "text/html; charset=utf-8");
  });
  http.Get("/static/schedules.js", [](const Request&, Response& res) {
    res.set_content(SchedulesJs(), "text/javascript; charset=utf-8");
  });
  // Shared so that every route's handler holds the same desk and keeps it alive as long as the
  // server keeps its handlers.
  auto desk = std::make_shared<ScheduleDesk>(ScheduleDesk{catalogue, runner, gate, store, clock, deliverer, zone});
  // Each route answers through its desk method, as the caller.
  using Method = void (ScheduleDesk::*)(const auth::Caller&, const Request&, Response&);
  // Builds one handler for each desk method; the inner lambda captures req and res by reference,
  // which holds because WithCaller calls it before returning.
  auto route = [desk](Method method) {
    return [desk, method](const Request& req, Response& res) {
      WithCaller(desk->gate, req, res, [&](const auth::Caller& caller) { ((*desk).*method)(caller, req, res); });
    };
  };
  http.Get("/api/schedules", route(&ScheduleDesk::List));
  http.Post("/api/schedules", route(&ScheduleDesk::Create));
  // Only ids of lowercase hex digits match; any other id matches no route here.
  http.Get(R"(/api/schedules/([0-9a-f]+))", route(&ScheduleDesk::Show));
  http.Patch(R"(/api/schedules/([0-9a-f]+))", route(&ScheduleDesk::Change));
  http.Delete(R"(/api/schedules/([0-9a-f]+))", route(&ScheduleDesk::Remove));
  http.Post(R"(/api/schedules/([0-9a-f]+)/run)", route(&ScheduleDesk::RunNow));
  // Lives under /api/runs but is answered by the schedule desk's Resend.
  http.Post(R"(/api/runs/([0-9a-f]+)/deliver)", route(&ScheduleDesk::Resend));
}

}  // namespace reportserver
