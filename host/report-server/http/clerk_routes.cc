/*
 * Serves two helper routes for forms, each taking the caller's office scope from the gate on every
 * request. The lookup route validates the list, text and office, then returns the matching entries
 * as value/text pairs. The check route first resolves typed names and date words, then presets the
 * caller's office and builds the form, refusing if it must. It checks the enabled controls'
 * values, with each typing problem taking precedence for its control. List failures become 503 or
 * 500 answers through AnswerFromLists.
 */
#include "host/report-server/http/clerk_routes.h"

#include <httplib.h>

#include <chrono>

#include "host/report-server/ops/log.h"
#include "host/report-server/forms/checks.h"
#include "host/report-server/http/http_json.h"
#include "host/report-server/forms/office_scope.h"
#include "host/report-server/http/pages/pages.h"
#include "host/report-server/http/refusal_status.h"
#include "host/report-server/forms/typed_values.h"
#include "host/vcl/convert.h"
#include "host/vcl/exceptions.h"

namespace reportserver {

namespace {

using nlohmann::json;
using httplib::Request;
using httplib::Response;

// Runs `answer`, turning the lists' failures into answers of their own.
template <typename Answer>
void AnswerFromLists(Response& res, Answer answer) {
  // LookupBusy is caught before vcl::Exception and answers 503; exceptions of other types pass on
  // to the caller.
  try {
    answer();
  } catch (const LookupBusy& e) {
    SendError(res, 503, e.what());
  } catch (const vcl::Exception& e) {
    SendError(res, 500, std::string("não foi possível consultar o banco de dados: ") + e.what());
  }
}

void AnswerLookup(LookupSource& lookups, const OfficeScope& scope, const Request& req,
                  Response& res) {
  // matches[1] is the name the route pattern captured, only lowercase letters and dashes.
  const LookupList* list = FindLookupList(req.matches[1]);
  if (!list) return SendError(res, 404, "lista desconhecida: " + std::string(req.matches[1]));
  const std::string text = req.get_param_value("q");
  // An overlong search is refused with 400 before any database work.
  if (text.size() > LookupSource::kMaxText) {
    return SendError(res, 400, "texto de busca longo demais (até " +
                                   std::to_string(LookupSource::kMaxText) + " caracteres)");
  }
  const std::string office = req.get_param_value("escritorio");
  int code = 0;
  // An empty office means none; otherwise the text must be digits alone and also convert, so "-2"
  // and " 2" fail, as does any value TryStrToInt rejects.
  const bool digits = office.find_first_not_of("0123456789") == std::string::npos;
  if (!office.empty() && !(digits && vcl::TryStrToInt(office, code))) {
    return SendError(res, 400, "escritório inválido: '" + office + "'");
  }
  AnswerFromLists(res, [&] {
    json entries = json::array();
    for (const LookupEntry& entry : lookups.Search(*list, text, scope, office)) {
      entries.push_back({{"value", entry.value}, {"text", entry.text}});
    }
    SendJson(res, 200, entries);
  });
}

void AnswerCheck(Catalogue& catalogue, LookupSource& lookups, const OfficeScope& scope,
                 const std::string& zone, const Request& req, Response& res) {
  const ReportEntry* report = catalogue.Find(req.matches[1]);
  if (!report) return SendError(res, 404, "relatório desconhecido");
  std::string problem;
  auto params = ParseEdits(req.body, "params", problem);
  if (!params) return SendError(res, 400, problem);
  // Names and date words typed by a person are read first, as the values
  // the page will send.
  TypedValues typed;
  // AnswerFromLists has already sent an error when the lookup threw, so this flag stops the check
  // from answering a second time.
  bool looked_up = false;
  AnswerFromLists(res, [&] {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    typed = ResolveTyped(*report, std::move(*params), lookups, scope, now, zone);
    looked_up = true;
  });
  if (!looked_up) return;
  // The values are those the form holds after the edits, as the run gets them
  // (after the caller's office preset).
  json form;
  try {
    // The preset comes before the form is built, so the checked values are those a run would get;
    // a Refusal becomes its own answer.
    form = FormOrRefusal(catalogue, *report, PresetOffice(scope, HasOfficeControl(*report), typed.params));
  } catch (const Refusal& refusal) {
    return SendRefusal(res, refusal);
  }
  std::map<std::string, std::string> texts;
  // Only enabled controls reach CheckForm; a disabled control's value is never checked.
  for (const json& control : form["controls"]) {
    if (control["enabled"].get<bool>()) {
      texts[control["name"].get<std::string>()] = control["value"].get<std::string>();
    }
  }
  AnswerFromLists(res, [&] {
    // Code counts go through the caller's scope, so a code outside the caller's offices counts as
    // absent.
    auto count = [&](const LookupList& list, const std::string& item, const std::string& office) {
      return lookups.CountCodes(list, item, scope, office);
    };
    std::map<std::string, std::string> typing;  // the problems of what was typed, by control
    for (const Problem& problem : typed.problems) typing[problem.name] = problem.message;
    json problems = json::array();
    // A control's typing problem replaces the check's message for it and is erased, so it appears
    // once. Typing problems on controls the check passed are appended after.
    for (const Problem& problem : CheckForm(report->layout, texts, count)) {
      auto own = typing.find(problem.name);
      problems.push_back({{"name", problem.name},
                          {"message", own != typing.end() ? own->second : problem.message}});
      if (own != typing.end()) typing.erase(own);
    }
    for (const auto& [name, message] : typing) problems.push_back({{"name", name}, {"message", message}});
    json resolved = json::array();
    for (const ResolvedValue& value : typed.resolved) {
      resolved.push_back({{"name", value.name}, {"value", value.value}, {"text", value.text}});
    }
    SendJson(res, 200, {{"problems", problems}, {"resolved", resolved}});
  });
}

}  // namespace

OfficeScope CallerOffices(auth::HttpGate& gate, const httplib::Request& req) {
  const std::optional<auth::Caller> caller = gate.CallerOf(req);
  // Without a caller the scope is empty.
  return caller ? caller->offices : OfficeScope{};
}

std::map<std::string, std::string> OfficeNames(LookupSource& lookups, const OfficeScope& offices) {
  std::map<std::string, std::string> names;
  const LookupList* list = FindLookupList("escritorios");
  if (!list) return names;
  for (const std::string& office : offices) {
    try {
      // Each office is searched by its own code within a scope of that office alone, and only an
      // exact value match is named. A failure skips that office and moves on.
      for (const LookupEntry& entry : lookups.Search(*list, office, {office}, "")) {
        if (entry.value == office) names[office] = entry.text;
      }
    } catch (const std::exception& e) {
      // The code stands for the name; the form still answers.
      LogEvent("office-name-not-found", {{"office", office}, {"error", e.what()}});
    }
  }
  return names;
}

void InstallClerkRoutes(httplib::Server& http, Catalogue& catalogue, auth::HttpGate& gate,
                        std::shared_ptr<LookupSource> lookups, const std::string& zone) {
  // The shared lookup source is captured by value and so lives as long as the routes; the
  // catalogue and gate are captured by reference.
  http.Get(R"(/api/lookups/([a-z-]+))", [lookups, &gate](const Request& req, Response& res) {
    AnswerLookup(*lookups, CallerOffices(gate, req), req, res);
  });
  http.Post(R"(/api/reports/([A-Za-z0-9_]+)/check)",
            [&catalogue, lookups, &gate, zone](const Request& req, Response& res) {
              AnswerCheck(catalogue, *lookups, CallerOffices(gate, req), zone, req, res);
            });
}

}  // namespace reportserver
