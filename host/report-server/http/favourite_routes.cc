/*
 * Serves a person's saved parameter sets over HTTP. Each route first finds the caller through the
 * HttpGate and answers 401 without one. It then reads or writes the store through
 * store::Favourites or store::RunStore inside AnswerFromStore, which maps a refused favourite to
 * 400 and any other exception to 503. A POST passes its checks in order: JSON body, exact
 * three-key shape, known report, then ParamsAccepted on the report's form; only then is it saved
 * with the current time. Favourites go out through FavouriteJson, and CallerFavourites gives pages
 * the same list, logging rather than failing.
 */
#include "host/report-server/http/favourite_routes.h"

#include <httplib.h>

#include "host/report-server/ops/log.h"
#include "host/report-server/forms/office_scope.h"
#include "host/report-server/http/http_json.h"
#include "host/report-server/http/json_body.h"
#include "host/report-server/http/refusal_status.h"
#include "host/report-server/runs/run_request.h"
#include "host/report-server/store/favourites.h"
#include "host/report-server/store/runs.h"
#include "host/report-server/store/times.h"

namespace reportserver {

namespace {

using nlohmann::json;
using httplib::Request;
using httplib::Response;

// created is held in milliseconds and written as ISO time; params is put in as the store holds it.
json FavouriteJson(const store::Favourite& favourite) {
  return {{"id", favourite.id},
          {"report", favourite.report},
          {"name", favourite.name},
          {"params", favourite.params},
          {"created", store::IsoTime(favourite.created_ms)}};
}

// Turns edits back into the [["NAME", "VALUE"], ...] shape the POST body used, so a favourite's
// params read like the request's; the edit {pA, 1} becomes [["pA", "1"]].
json ParamsJson(const std::vector<hosting::Edit>& params) {
  json list = json::array();
  for (const auto& [name, value] : params) list.push_back({name, value});
  return list;
}

// The favourite a POST describes, or nothing when the body is anything else.
struct NewFavourite {
  std::string report;
  std::string name;
  std::vector<hosting::Edit> params;
};

// The object must hold exactly these three keys, so one extra key refuses the body. params must be
// a list of string pairs (EditList), else nothing is returned.
std::optional<NewFavourite> ParseFavourite(const json& value) {
  if (!value.is_object() || value.size() != 3 || !value.contains("report") || !value.contains("name") ||
      !value.contains("params") || !value["report"].is_string() || !value["name"].is_string()) {
    return std::nullopt;
  }
  auto params = EditList(value["params"]);
  if (!params) return std::nullopt;
  return NewFavourite{value["report"].get<std::string>(), value["name"].get<std::string>(), std::move(*params)};
}

// Answers and returns false when the parameters would not be accepted by a
// run of the report: a name the form lacks, a closed control, a free SQL
// condition out of its rule.
bool ParamsAccepted(Catalogue& catalogue, const ReportEntry& report, const std::vector<hosting::Edit>& params,
                    Response& res) {
  // The free SQL rule is checked before the form, so such a problem answers 400 with its own text.
  // FormOrRefusal is called only to see whether it throws; its result is dropped.
  if (std::string problem = FreeSqlRefusal(report, params); !problem.empty()) {
    SendError(res, 400, problem);
    return false;
  }
  try {
    FormOrRefusal(catalogue, report, params);
    return true;
  } catch (const Refusal& refusal) {
    SendRefusal(res, refusal);
    return false;
  }
}

// Runs `answer`; a store out of reach answers 503.
template <typename Answer>
void AnswerFromStore(Response& res, Answer answer) {
  // FavouriteRefused is tried first and answers 400 with the store's message; any other
  // std::exception is read as the store being out of reach.
  try {
    answer();
  } catch (const store::FavouriteRefused& e) {
    SendError(res, 400, e.what());
  } catch (const std::exception& e) {
    SendError(res, 503, std::string("não foi possível consultar o armazenamento do portal: ") + e.what());
  }
}

}  // namespace

// Same listing as GET /api/favourites but for pages: a failed read is logged as
// favourites-not-read with the user and error, and the list so far is returned.
json CallerFavourites(store::Store& store, auth::HttpGate& gate, const Request& req, const std::string& report) {
  json list = json::array();
  auto caller = gate.CallerOf(req);
  if (!caller) return list;
  try {
    for (const auto& favourite : store::Favourites(store).List(caller->user, report)) {
      list.push_back(FavouriteJson(favourite));
    }
  } catch (const std::exception& e) {
    // A page still shows without them.
    LogEvent("favourites-not-read", {{"user", caller->user}, {"error", e.what()}});
  }
  return list;
}

void InstallFavouriteRoutes(httplib::Server& http, Catalogue& catalogue, auth::HttpGate& gate,
                            store::Store& store) {
  http.Get("/api/favourites", [&catalogue, &gate, &store](const Request& req, Response& res) {
    auto caller = gate.CallerOf(req);
    if (!caller) return SendError(res, 401, "acesso negado");
    // An absent or empty report lists every report's favourites; a named one must be in the
    // catalogue, else 404 before the store is touched.
    const std::string report = req.get_param_value("report");
    if (!report.empty() && !catalogue.Find(report)) return SendError(res, 404, "relatório desconhecido");
    AnswerFromStore(res, [&] {
      json list = json::array();
      for (const auto& favourite : store::Favourites(store).List(caller->user, report)) {
        list.push_back(FavouriteJson(favourite));
      }
      SendJson(res, 200, list);
    });
  });

  http.Post("/api/favourites", [&catalogue, &gate, &store](const Request& req, Response& res) {
    auto caller = gate.CallerOf(req);
    if (!caller) return SendError(res, 401, "acesso negado");
    // Each check answers on its own failure, so nothing is saved unless body, shape, report and
    // parameters all pass.
    JsonBody body = ReadJsonBody(req.body);
    if (!body.ok()) return SendError(res, 400, body.problem);
    auto favourite = ParseFavourite(body.value);
    if (!favourite) {
      return SendError(res, 400,
                       R"(corpo inválido: use {"report": "NOME", "name": "NOME", "params": [["NOME", "VALOR"], ...]})");
    }
    const ReportEntry* report = catalogue.Find(favourite->report);
    if (!report) return SendError(res, 404, "relatório desconhecido");
    if (!ParamsAccepted(catalogue, *report, favourite->params, res)) return;
    AnswerFromStore(res, [&] {
      // The report is saved under the catalogue entry's name, and params in the pair form
      // ParamsJson gives, stamped with NowMs.
      SendJson(res, 201, FavouriteJson(store::Favourites(store).Save(
                             caller->user, report->name, favourite->name, ParamsJson(favourite->params),
                             store::NowMs())));
    });
  });

  // The route's pattern only takes a lowercase hex id.
  http.Delete(R"(/api/favourites/([0-9a-f]+))", [&gate, &store](const Request& req, Response& res) {
    auto caller = gate.CallerOf(req);
    if (!caller) return SendError(res, 401, "acesso negado");
    AnswerFromStore(res, [&] {
      store::Favourites favourites(store);
      // Another person's favourite is as unknown as one that never was.
      auto favourite = favourites.Find(caller->user, req.matches[1]);
      // Find is scoped to the caller, so another's id gives 404. A Remove that returns false also
      // answers 404. The answer echoes the favourite as it was before removal.
      if (!favourite || !favourites.Remove(caller->user, favourite->id)) {
        return SendError(res, 404, "favorito desconhecido");
      }
      SendJson(res, 200, FavouriteJson(*favourite));
    });
  });

  // The pattern limits the report name to ASCII letters, digits and underscore; other names never
  // reach this handler.
  http.Get(R"(/api/reports/([A-Za-z0-9_]+)/last-params)",
           [&catalogue, &gate, &store](const Request& req, Response& res) {
             auto caller = gate.CallerOf(req);
             if (!caller) return SendError(res, 401, "acesso negado");
             const ReportEntry* report = catalogue.Find(req.matches[1]);
             if (!report) return SendError(res, 404, "relatório desconhecido");
             AnswerFromStore(res, [&] {
               auto latest = store::RunStore(store).Latest(caller->user, report->name);
               // No earlier run is still 200, with an empty params list and a null run.
               if (!latest) return SendJson(res, 200, {{"params", json::array()}, {"run", nullptr}});
               SendJson(res, 200, {{"params", latest->params}, {"run", latest->id}});
             });
           });
}

}  // namespace reportserver
