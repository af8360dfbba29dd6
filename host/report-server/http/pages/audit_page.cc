/*
 * Serves the audit page and its CSV to administradores. Each request reads the filter from the
 * query string into an AuditAsk, and ReadDayRange turns the date fields into the store query. The
 * page counts the matching rows, clamps the requested page to the last one, fetches that page's
 * rows and renders the filter form, the pager and the table. The CSV route fetches every matching
 * row with no limit. A filter that cannot be read is answered with 400: the page still shows the
 * form with the message, while the CSV sends only the message. Both routes answer 403 before
 * reading the filter when the caller is not an administrador.
 */
#include "host/report-server/http/pages/audit_page.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <sstream>
#include <vector>

#include "host/report-server/service/admin_commands.h"
#include "host/report-server/auth/audit_words.h"
#include "host/report-server/http/http_gate.h"
#include "host/report-server/http/pages/day_range.h"
#include "host/report-server/http/pages/pages.h"
#include "host/report-server/scheduler/zone_time.h"
#include "host/report-server/store/accounts.h"
#include "host/report-server/store/audit.h"
#include "host/report-server/store/times.h"

namespace reportserver {

namespace {

using httplib::Request;
using httplib::Response;

// Also the offset step: page 3 starts at row 200.
constexpr size_t kRowsPerPage = 100;
// The options of the action list; each is written into the option's value without escaping, so
// each must stay plain text.
const std::vector<std::string> kActions = {"sign-in", "sign-in-failed", "sign-out", "run",      "run-end", "cancel",
                                           "download", "user",          "key",      "schedule", "delivery"};

// What the page was asked for, as typed, and the query it makes.
struct AuditAsk {
  // Kept exactly as typed so the form and the links can echo them back.
  std::string user, action, from, until;
  // Stays 1 unless `pagina` is a plain number.
  int64_t page = 1;
  store::AuditQuery query;
  std::string problem;  // empty when every field was understood
};

AuditAsk ReadAsk(const Request& req, const std::string& zone) {
  AuditAsk ask;
  ask.user = req.get_param_value("pessoa");
  ask.action = req.get_param_value("acao");
  ask.from = req.get_param_value("de");
  ask.until = req.get_param_value("ate");
  ask.query.user = ask.user;
  ask.query.action = ask.action;
  const DayRange range = ReadDayRange(ask.from, ask.until, zone);
  ask.query.from_ms = range.from_ms;
  ask.query.before_ms = range.before_ms;
  ask.problem = range.problem;
  const std::string page = req.get_param_value("pagina");
  // Only digit strings of at most nine characters reach stoll, so it can neither throw nor
  // overflow; "0" becomes 1, while "-2" or "1e3" leave page 1. A page past the last is clamped
  // later, in AuditPage.
  if (!page.empty() && page.size() <= 9 && page.find_first_not_of("0123456789") == std::string::npos) {
    ask.page = std::max<int64_t>(1, std::stoll(page));
  }
  return ask;
}

// The filter's values in a link's query string.
std::string QueryOf(const AuditAsk& ask, int64_t page) {
  // Empty fields are left out, so a link names only the filters in use.
  httplib::Params params;
  if (!ask.user.empty()) params.emplace("pessoa", ask.user);
  if (!ask.action.empty()) params.emplace("acao", ask.action);
  if (!ask.from.empty()) params.emplace("de", ask.from);
  if (!ask.until.empty()) params.emplace("ate", ask.until);
  // Page 1 is the default and is not written.
  if (page > 1) params.emplace("pagina", std::to_string(page));
  // The query is escaped because it goes inside an href attribute, where each & must become &amp;.
  return EscapeHtml(httplib::detail::params_to_query_str(params));
}

// "14/12/2026 08:00:05" on the clocks of `zone`.
std::string LocalSecondText(int64_t ms, const std::string& zone) {
  // The instant is built from whole seconds, so the milliseconds are dropped.
  const std::string iso =
      scheduler::Iso8601(scheduler::Instant(std::chrono::seconds(ms / 1000)), zone);  // 2026-12-14T08:00:05-03:00
  // Slices the ISO text at fixed places: "2026-12-14T08:00:05-03:00" gives day 14 (chars 8–9),
  // month 12 (5–6), year 2026 (0–3) and 08:00:05 (11–18).
  return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4) + " " + iso.substr(11, 8);
}

// The fields are refilled with the escaped values as typed; the people fill a datalist, so the
// field suggests names but accepts any text.
std::string FilterForm(const AuditAsk& ask, const std::vector<std::string>& people) {
  std::string html =
      "<form method=\"get\" action=\"/audit\" class=\"panel filters\"><p>"
      "<label for=\"pessoa\">Pessoa</label> <input type=\"text\" id=\"pessoa\" name=\"pessoa\" list=\"people\" "
      "autocomplete=\"off\" value=\"" + EscapeHtml(ask.user) + "\"><datalist id=\"people\">";
  for (const auto& person : people) html += "<option value=\"" + EscapeHtml(person) + "\"></option>";
  html += "</datalist></p><p><label for=\"acao\">Ação</label> <select id=\"acao\" name=\"acao\">"
          "<option value=\"\">Todas</option>";
  for (const auto& action : kActions) {
    // An action that is not in kActions marks no option as selected, so the browser shows "Todas"
    // while the query still filters by that action.
    html += "<option value=\"" + action + "\"" + (action == ask.action ? " selected" : "") + ">" +
            EscapeHtml(auth::ActionText(action)) + "</option>";
  }
  html += "</select></p><p><label for=\"de\">De</label> <input type=\"date\" id=\"de\" name=\"de\" value=\"" +
          EscapeHtml(ask.from) + "\"></p><p><label for=\"ate\">Até</label> <input type=\"date\" id=\"ate\" "
          "name=\"ate\" value=\"" + EscapeHtml(ask.until) + "\"></p><p><button type=\"submit\">Filtrar</button> "
          "<a href=\"/audit\">Limpar</a></p></form>";
  return html;
}

std::string Rows(const std::vector<store::AuditEntry>& entries, const std::string& zone) {
  std::string html;
  for (const auto& entry : entries) {
    // The datetime attribute carries the ISO instant, while the visible text shows the time on the
    // zone's clocks.
    html += "<tr><td data-label=\"Quando\"><time datetime=\"" + EscapeHtml(store::IsoTime(entry.at_ms)) + "\">" +
            EscapeHtml(LocalSecondText(entry.at_ms, zone)) + "</time></td><td data-label=\"Usuário\">" +
            EscapeHtml(entry.user) + "</td><td data-label=\"Endereço\">" + EscapeHtml(entry.address) +
            "</td><td data-label=\"Ação\">" + EscapeHtml(auth::ActionText(entry.action)) +
            "</td><td data-label=\"Alvo\">" + EscapeHtml(entry.target) + "</td><td data-label=\"Resultado\">" +
            EscapeHtml(auth::OutcomeText(entry.outcome)) + "</td><td data-label=\"Pedido\">" + EscapeHtml(entry.request_id) +
            "</td></tr>";
  }
  // colspan 7 spans the table's seven columns.
  if (entries.empty()) html += "<tr><td colspan=\"7\">Nenhum registro.</td></tr>";
  return html;
}

// "Página 2 de 11" with the links to the newer and older pages.
std::string Pager(const AuditAsk& ask, int64_t pages) {
  // A single page gets no pager.
  if (pages <= 1) return "";
  std::string html = "<nav class=\"pager\" aria-label=\"Páginas da auditoria\">";
  // Pages count from the newest rows, so the previous page holds newer rows.
  if (ask.page > 1) html += "<a href=\"/audit?" + QueryOf(ask, ask.page - 1) + "\" rel=\"prev\">Mais recentes</a> ";
  html += "<span>Página " + std::to_string(ask.page) + " de " + std::to_string(pages) + "</span>";
  if (ask.page < pages) html += " <a href=\"/audit?" + QueryOf(ask, ask.page + 1) + "\" rel=\"next\">Mais antigos</a>";
  return html + "</nav>";
}

std::string AuditPage(store::Store& portal_store, const AuditAsk& ask, const std::string& zone) {
  std::vector<std::string> people;
  // Every account is listed for the datalist on each request, including when the filter was not
  // understood.
  for (const auto& account : store::Accounts(portal_store).List()) people.push_back(account.name);
  std::string body = "<h1>Auditoria</h1>" + FilterForm(ask, people);
  // With a bad filter the trail is not read: only the form and the message are shown.
  if (!ask.problem.empty()) {
    return PageFrame("Auditoria", body + "<p class=\"error\" role=\"alert\">" + EscapeHtml(ask.problem) + "</p>");
  }
  store::AuditTrail trail(portal_store);
  const int64_t total = trail.Count(ask.query);
  // Ceiling division with a floor of 1: 0 rows gives 1 page, and 250 rows gives (250+99)/100 = 3
  // pages.
  const int64_t pages = std::max<int64_t>(1, (total + kRowsPerPage - 1) / kRowsPerPage);
  // Asking past the end shows the last page, so pagina=9 with 3 pages shows page 3.
  const int64_t page = std::min(ask.page, pages);
  AuditAsk shown = ask;
  shown.page = page;
  // The offset is (page−1)·100, so page 3 reads rows 200 to 299.
  const auto entries = trail.Find(ask.query, static_cast<size_t>(page - 1) * kRowsPerPage, kRowsPerPage);
  // The CSV link carries the filter but no page, because the CSV holds every matching row.
  body += "<p class=\"muted\">" + std::to_string(total) + (total == 1 ? " registro" : " registros") +
          ", do mais recente ao mais antigo. <a href=\"/audit.csv?" + QueryOf(ask, 1) +
          "\" download>Baixar CSV</a></p>" + Pager(shown, pages) +
          "<table class=\"audit cards\"><caption class=\"visually-hidden\">Auditoria</caption><thead><tr>"
          "<th scope=\"col\">Quando</th><th scope=\"col\">Usuário</th><th scope=\"col\">Endereço</th>"
          "<th scope=\"col\">Ação</th><th scope=\"col\">Alvo</th><th scope=\"col\">Resultado</th>"
          "<th scope=\"col\">Pedido</th></tr></thead><tbody>" +
          Rows(entries, zone) + "</tbody></table>" + Pager(shown, pages);
  return PageFrame("Auditoria", body);
}

bool IsAdministrator(auth::HttpGate& gate, const Request& req) {
  auto caller = gate.CallerOf(req);
  // Any caller the gate recognises with the administrador role passes; open mode is not looked at
  // here.
  return caller && caller->role == store::Role::kAdministrador;
}

}  // namespace

void InstallAuditPage(httplib::Server& http, auth::HttpGate& gate, store::Store& portal_store,
                      const std::string& zone) {
  // `zone` is captured by copy; `gate` and `portal_store` are captured by reference and must
  // outlive the server.
  http.Get("/audit", [&gate, &portal_store, zone](const Request& req, Response& res) {
    if (!IsAdministrator(gate, req)) {
      res.status = 403;
      return res.set_content(PageFrame("Auditoria", "<p class=\"error\" role=\"alert\">"
                                                    "A auditoria é só para administradores.</p>"),
                             "text/html; charset=utf-8");
    }
    const AuditAsk ask = ReadAsk(req, zone);
    // A 400 still carries the whole page, with the form and the message.
    res.status = ask.problem.empty() ? 200 : 400;
    res.set_content(AuditPage(portal_store, ask, zone), "text/html; charset=utf-8");
  });

  // Every row the filter names, newest first.
  http.Get("/audit.csv", [&gate, &portal_store, zone](const Request& req, Response& res) {
    if (!IsAdministrator(gate, req)) {
      res.status = 403;
      return res.set_content("a auditoria é só para administradores\n", "text/plain; charset=utf-8");
    }
    const AuditAsk ask = ReadAsk(req, zone);
    if (!ask.problem.empty()) {
      res.status = 400;
      return res.set_content(ask.problem + "\n", "text/plain; charset=utf-8");
    }
    std::ostringstream csv;
    // With no limit every matching row is read, and the whole CSV is built in memory before it is
    // sent.
    WriteAuditCsv(store::AuditTrail(portal_store).Find(ask.query, 0, std::nullopt), csv);
    res.set_header("Content-Disposition", "attachment; filename=\"auditoria.csv\"");
    res.set_content(csv.str(), "text/csv; charset=utf-8");
  });
}

}  // namespace reportserver
