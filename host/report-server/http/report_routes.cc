/*
 * Installs the report list, form and run routes on an httplib server. Each named route first finds
 * the report by the name its path captures, and answers 404 when the name is unknown. Form
 * requests pass through AllowedOffice with the caller's offices and edits, and then have the
 * office control's choices narrowed. A run request is parsed, needs a known caller, goes to
 * RequestRun with a callback that writes its audit row, and has its refusals audited by kind
 * before they are answered. The handlers capture the catalogue, runner, gate and store by
 * reference and the lookups by shared pointer.
 */
#include "host/report-server/http/report_routes.h"

#include <httplib.h>

#include "host/report-server/forms/office_scope.h"
#include "host/report-server/http/clerk_routes.h"
#include "host/report-server/http/http_json.h"
#include "host/report-server/http/refusal_status.h"
#include "host/report-server/http/request_audit.h"
#include "host/report-server/runs/run_request.h"

namespace reportserver {

namespace {

using nlohmann::json;
using httplib::Request;
using httplib::Response;

// Answers with the form after `edits` as the caller may have it (its office
// control a choice of the caller's offices), or why not.
void AnswerForm(Catalogue& catalogue, LookupSource& lookups, const ReportEntry& report,
                const OfficeScope& offices, std::vector<hosting::Edit> edits, Response& res) {
  // Declared outside the try so its form can be used after the catch; a Refusal from AllowedOffice
  // ends the request here with that refusal's status.
  OfficeDecision decision;
  try {
    decision = AllowedOffice(catalogue, report, offices, std::move(edits), &lookups);
  } catch (const Refusal& refusal) {
    return SendRefusal(res, refusal);
  }
  // A caller whose scope covers all offices keeps the full list. Only a limited caller on a report
  // with an office control has the choices cut to the names of their own offices.
  if (!store::AllOffices(offices) && HasOfficeControl(report)) {
    LimitOfficeChoices(decision.form, offices, OfficeNames(lookups, offices));
  }
  SendJson(res, 200, decision.form);
}

// Queues the run the request asks for, audited; or answers why not.
void AnswerRun(Catalogue& catalogue, Runner& runner, auth::HttpGate& gate, store::Store& portal_store,
               LookupSource& lookups, const ReportEntry& report, const Request& req, Response& res) {
  std::string problem;
  // "params" names the body field. When ParseEdits returns nothing it has filled problem, and that
  // text becomes the 400's message.
  auto params = ParseEdits(req.body, "params", problem);
  if (!params) return SendError(res, 400, problem);
  auto caller = gate.CallerOf(req);
  // The form routes go on with CallerOffices whatever the caller, but a run needs a known caller,
  // and without one the answer is 401.
  if (!caller) return SendError(res, 401, "acesso negado");
  // The callback gets the new run's id and writes its "aceita" row with AuditRequest, which raises
  // when the store does not take the row.
  RunRequest request = RequestRun(
      catalogue, runner, report, std::move(*params), *caller,
      [&](const std::string& id) { AuditRequest(portal_store, gate, req, "run", report.name + " " + id, "aceita"); },
      &lookups);
  // The answer is 202 because the run is only queued; the client follows it by the returned id.
  if (request.run) return SendJson(res, 202, {{"id", request.run->Id()}});
  const Refusal& refusal = *request.refusal;
  // Only unavailable, not-allowed and too-many refusals are audited, prefixed "falhou" or
  // "recusada". Other kinds are answered without a row. OrTell means the refusal is answered even
  // when its row is not written.
  if (refusal.kind() == RefusalKind::kUnavailable) {
    AuditRequestOrTell(portal_store, gate, req, "run", report.name, std::string("falhou: ") + refusal.what());
  } else if (refusal.kind() == RefusalKind::kNotAllowed || refusal.kind() == RefusalKind::kTooMany) {
    AuditRequestOrTell(portal_store, gate, req, "run", report.name, std::string("recusada: ") + refusal.what());
  }
  SendRefusal(res, refusal);
}

}  // namespace

void InstallReportRoutes(httplib::Server& http, Catalogue& catalogue, Runner& runner, auth::HttpGate& gate,
                         store::Store& store, std::shared_ptr<LookupSource> lookups) {
  // Every catalogue report is listed in the catalogue's order, with no check of the caller.
  http.Get("/api/reports", [&catalogue](const Request&, Response& res) {
    json list = json::array();
    for (const auto& report : catalogue.Reports()) {
      list.push_back({{"name", report->name}, {"title", report->title}, {"version", report->version}});
    }
    SendJson(res, 200, list);
  });
  // The pattern admits only letters, digits and underscores, so req.matches[1] is always present
  // when the handler runs.
  http.Get(R"(/api/reports/([A-Za-z0-9_]+)/form)", [&catalogue, lookups, &gate](const Request& req, Response& res) {
    const ReportEntry* report = catalogue.Find(req.matches[1]);
    if (!report) return SendError(res, 404, "relatório desconhecido");
    AnswerForm(catalogue, *lookups, *report, CallerOffices(gate, req), {}, res);
  });
  http.Post(R"(/api/reports/([A-Za-z0-9_]+)/form)", [&catalogue, lookups, &gate](const Request& req, Response& res) {
    const ReportEntry* report = catalogue.Find(req.matches[1]);
    if (!report) return SendError(res, 404, "relatório desconhecido");
    std::string problem;
    auto edits = ParseEdits(req.body, "edits", problem);
    if (!edits) return SendError(res, 400, problem);
    // Free SQL conditions out of the report's rule are refused before AllowedOffice sees the
    // edits; a non-empty string is the refusal's text.
    if (std::string refusal = FreeSqlRefusal(*report, *edits); !refusal.empty()) {
      return SendError(res, 400, refusal);
    }
    AnswerForm(catalogue, *lookups, *report, CallerOffices(gate, req), std::move(*edits), res);
  });
  http.Post(R"(/api/reports/([A-Za-z0-9_]+)/runs)",
            [&catalogue, &runner, &gate, &store, lookups](const Request& req, Response& res) {
              const ReportEntry* report = catalogue.Find(req.matches[1]);
              if (!report) return SendError(res, 404, "relatório desconhecido");
              AnswerRun(catalogue, runner, gate, store, *lookups, *report, req, res);
            });
}

}  // namespace reportserver
