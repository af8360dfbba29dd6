#include "host/report-server/http/server.h"

#include <httplib.h>

#include <memory>
#include <string>

#include "host/report-server/http/answer_headers.h"
#include "host/report-server/http/clerk_routes.h"
#include "host/report-server/http/favourite_routes.h"
#include "host/report-server/http/http_json.h"
#include "host/report-server/ops/log.h"
#include "host/report-server/http/ops_routes.h"
#include "host/report-server/http/pages/audit_page.h"
#include "host/report-server/http/pages/home_page.h"
#include "host/report-server/http/pages/pages.h"
#include "host/report-server/ops/portal_metrics.h"
#include "host/report-server/http/report_routes.h"
#include "host/report-server/http/request_checks.h"
#include "host/report-server/http/request_log.h"
#include "host/report-server/http/run_routes.h"
#include "host/report-server/store/runs.h"

namespace reportserver {

namespace {

using nlohmann::json;
using httplib::Request;
using httplib::Response;

// A state-changing request must come from this portal's own pages (or from
// a program that sends no Origin): a page elsewhere cannot make the browser
// send it, nor send JSON without asking first.
bool SameOrigin(const Request& req) {
  const std::string site = req.get_header_value("Sec-Fetch-Site");
  if (!site.empty() && site != "same-origin" && site != "none") return false;
  const std::string origin = req.get_header_value("Origin");
  const std::string host = req.get_header_value("Host");
  return origin.empty() || origin == "http://" + host || origin == "https://" + host;
}

// Answers 400 with `problem`: JSON to the API, a page to a browser.
void RefuseMalformed(const Request& req, Response& res, const std::string& problem) {
  if (req.path.rfind("/api/", 0) == 0) return SendError(res, 400, problem);
  res.status = 400;
  res.set_content(PageFrame("Endereço inválido", "<h1>Endereço inválido</h1><p>" + EscapeHtml(problem) +
                                                     "</p><p><a href=\"/\">Voltar à lista de relatórios</a></p>"),
                  "text/html; charset=utf-8");
}

bool IsJson(const Request& req) {
  const std::string type = req.get_header_value("Content-Type");
  return type.rfind("application/json", 0) == 0;
}

// /metrics shows the use of the store's pool of connections.
void ReportStorePoolOf(store::Store& portal_store) {
  SetStorePoolReporter([&portal_store] {
    const store::PoolFigures pool = portal_store.Pool();
    return StorePoolUse{static_cast<double>(pool.open), static_cast<double>(pool.in_use), pool.waited_seconds};
  });
}

// The caller's latest runs the list page shows.
constexpr size_t kRecentRuns = 5;

// The top of the list page for the caller: who they are and their latest runs.
std::string HomeTopOf(Runner& runner, auth::HttpGate& gate, store::Store& portal_store, const Request& req,
                      const std::string& zone) {
  auto caller = gate.CallerOf(req);
  json recent = json::array();
  if (!caller) return HomeTop("", "", recent, zone);
  try {
    // The person's own runs, whatever else their role lets them see.
    store::RunScope own = caller->Scope();
    own.role = store::Role::kAtendente;
    for (const auto& record : store::RunStore(portal_store).List(own, "", kRecentRuns)) {
      if (auto run = runner.Find(record)) recent.push_back(run->State());
    }
  } catch (const std::exception& e) {
    // The list still shows; the latest runs are on "Meus relatórios".
    LogEvent("recent-runs-not-read", {{"user", caller->user}, {"error", e.what()}});
  }
  return HomeTop(caller->user, store::RoleName(caller->role), recent, zone);
}

// The rules every request passes before its route, the headers every
// answer gets, and the answers of the requests no route takes.
void InstallGuards(httplib::Server& http, auth::HttpGate& gate, bool strict_transport) {
  http.set_payload_max_length(kMaxBody);
  http.set_pre_routing_handler([&gate, strict_transport](const Request& req, Response& res) {
    BeginRequest(req, res);
    // Served over TLS: browsers are to come back over TLS only.
    if (strict_transport) res.set_header("Strict-Transport-Security", "max-age=31536000");
    if (gate.Refuse(req, res)) return httplib::Server::HandlerResponse::Handled;
    if (auto problem = MalformedRequest(req)) {
      RefuseMalformed(req, res, *problem);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method == "POST" || req.method == "DELETE" || req.method == "PATCH") {
      if (!SameOrigin(req)) {
        SendError(res, 403, "pedido recusado: origem diferente do portal");
        return httplib::Server::HandlerResponse::Handled;
      }
      const bool page_form = req.path == "/login" || req.path == "/logout";
      if ((req.method == "POST" || req.method == "PATCH") && !page_form && !IsJson(req)) {
        SendError(res, 400, "o corpo do pedido deve ser JSON (application/json)");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  http.set_post_routing_handler(AddAnswerHeaders);
  LogRequests(http);

  http.set_error_handler([](const Request& req, Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413) return SendError(res, 413, "pedido grande demais (limite de 1 MiB)");
    if (res.status == 404 && req.path.rfind("/api/", 0) != 0) {
      return res.set_content(NotFoundPage("Não há nada neste endereço."), "text/html; charset=utf-8");
    }
    if (res.status == 404) return SendError(res, 404, "não encontrado: " + req.path);
    SendError(res, res.status, "pedido inválido");
  });
}

// The list of reports, a report's page and the pages' script and style.
void InstallPageRoutes(httplib::Server& http, Catalogue& catalogue, Runner& runner, auth::HttpGate& gate,
                       store::Store& portal_store, const std::string& zone) {
  http.Get("/", [&catalogue, &runner, &gate, &portal_store, zone](const Request& req, Response& res) {
    res.set_content(ListPage(catalogue, CallerFavourites(portal_store, gate, req),
                             HomeTopOf(runner, gate, portal_store, req, zone)),
                    "text/html; charset=utf-8");
  });
  http.Get("/static/home.js", [](const Request&, Response& res) {
    res.set_content(HomeJs(), "text/javascript; charset=utf-8");
  });
  http.Get("/static/portal.css", [](const Request&, Response& res) {
    res.set_content(PortalCss(), "text/css; charset=utf-8");
  });
  http.Get("/static/portal.js", [](const Request&, Response& res) {
    res.set_content(PortalJs(), "text/javascript; charset=utf-8");
  });
  http.Get(R"(/reports/([A-Za-z0-9_]+))", [&catalogue](const Request& req, Response& res) {
    const ReportEntry* report = catalogue.Find(req.matches[1]);
    if (!report) {
      res.status = 404;
      return res.set_content(NotFoundPage("Não há relatório com este nome."), "text/html; charset=utf-8");
    }
    res.set_content(ReportPage(*report), "text/html; charset=utf-8");
  });
}

}  // namespace

void InstallRoutes(httplib::Server& http, Catalogue& catalogue, Runner& runner,
                   auth::HttpGate& gate, store::Store& portal_store, const ServerOptions& options) {
  InstallGuards(http, gate, options.strict_transport);
  InstallOperationRoutes(http, gate, portal_store, {options.database, options.credentials});
  ReportStorePoolOf(portal_store);
  auto lookups = options.lookups ? options.lookups
                                 : std::make_shared<LookupSource>(options.database, options.credentials);
  InstallClerkRoutes(http, catalogue, gate, lookups, options.time_zone);
  InstallFavouriteRoutes(http, catalogue, gate, portal_store);
  InstallPageRoutes(http, catalogue, runner, gate, portal_store, options.time_zone);
  gate.InstallRoutes(http);
  InstallAuditPage(http, gate, portal_store, options.time_zone);
  InstallReportRoutes(http, catalogue, runner, gate, portal_store, lookups);
  InstallRunRoutes(http, catalogue, runner, gate, portal_store, options.time_zone);
}

}  // namespace reportserver
