#include "host/report-server/http/pages/pages.h"

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/printworks/html_text.h"
#include "host/report-server/http/pages/page_files.h"
#include "host/report-server/http/request_context.h"
#include "host/report-server/json_dump.h"

namespace reportserver {

std::string EscapeHtml(const std::string& text) { return printworks::HtmlEscaped(text); }

namespace {

// The audit page is for administrators: only they see its link.
std::string AuditLink() {
  return CurrentRequest().role == "administrador" ? " <a href=\"/audit\">Auditoria</a>" : "";
}

// A page of the portal. Signed out (the sign-in page), its bar has the
// portal's name only: no links that lead back to the sign-in, no "Sair".
std::string Page(const std::string& title, const std::string& body, bool signed_in = true) {
  const std::string links = signed_in ? "<a href=\"/\">Relatórios da imobiliária</a> "
                                        "<a href=\"/runs\">Meus relatórios</a> "
                                        "<a href=\"/schedules\">Agendamentos</a>" + AuditLink() +
                                        "<form method=\"post\" action=\"/logout\" class=\"signout\">"
                                        "<button type=\"submit\" class=\"link\">Sair</button></form>"
                                      : "<span class=\"brand\">Relatórios da imobiliária</span>";
  return "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + EscapeHtml(title) + "</title>"
         "<link rel=\"stylesheet\" href=\"/static/portal.css\"></head>\n<body>"
         "<header class=\"bar\">" + links + "</header>\n"
         "<main>" + body + "</main></body></html>\n";
}

}  // namespace

std::string PageFrame(const std::string& title, const std::string& body) { return Page(title, body); }

namespace {

// The caller's favourites above the list: each link opens its report and
// runs it with the favourite's parameters.
std::string FavouritesSection(const Catalogue& catalogue, const nlohmann::json& favourites) {
  if (!favourites.is_array() || favourites.empty()) return "";
  std::string body =
      "<section class=\"panel favourites\" aria-labelledby=\"favourites-title\">"
      "<h2 id=\"favourites-title\">Meus favoritos</h2>"
      "<p class=\"muted\">Cada favorito abre o seu relatório e o emite com os parâmetros salvos.</p><ul>";
  for (const auto& favourite : favourites) {
    const std::string report = favourite.value("report", "");
    const ReportEntry* entry = catalogue.Find(report);
    if (!entry) continue;
    body += "<li><a href=\"/reports/" + EscapeHtml(entry->name) + "?favorito=" +
            EscapeHtml(favourite.value("id", "")) + "\">" + EscapeHtml(favourite.value("name", "")) +
            "</a> <span class=\"muted\">" + EscapeHtml(entry->title) + "</span></li>";
  }
  return body + "</ul></section>\n";
}

}  // namespace

std::string ListPage(const Catalogue& catalogue, const nlohmann::json& favourites, const std::string& top) {
  // Families in the order their first report comes, reports by title.
  std::vector<std::string> order = {"Cadastros", "Imóveis", "Chaves", "Placas", "Vistorias"};
  std::map<std::string, std::vector<const ReportEntry*>> families;
  for (const auto& report : catalogue.Reports()) {
    families[report->family].push_back(report.get());
    bool known = false;
    for (const auto& family : order) known = known || family == report->family;
    if (!known) order.push_back(report->family);
  }
  std::string body = "<h1>Relatórios</h1>\n" + top + FavouritesSection(catalogue, favourites) +
                     "<div class=\"families\">";
  for (const std::string& family : order) {
    auto it = families.find(family);
    if (it == families.end()) continue;
    body += "<section class=\"family\"><h2>" + EscapeHtml(family) + "</h2><ul>";
    for (const ReportEntry* report : it->second) {
      // What the search box compares: title, family and the layout's words.
      std::string words = report->title + " " + report->family;
      for (const std::string& word : report->layout.keywords) words += " " + word;
      body += "<li data-words=\"" + EscapeHtml(words) + "\"><a href=\"/reports/" +
              EscapeHtml(report->name) + "\">" +
              EscapeHtml(report->title) + "</a></li>";
    }
    body += "</ul></section>\n";
  }
  body += "</div>";
  return Page("Relatórios", body);
}

namespace {

// What the page's script needs of the layout beyond the form API: which
// controls take a selection of codes, a date or a number.
std::string ControlKinds(const ReportEntry& report) {
  nlohmann::json kinds = nlohmann::json::object();
  for (const printworks::LayoutFormControl& control : report.layout.form) {
    if (control.kind.empty()) continue;
    kinds[control.name] = {{"kind", control.kind}};
  }
  return DumpJson(kinds);
}

}  // namespace

std::string ReportPage(const ReportEntry& report) {
  const std::string body = ReportTemplate().Fill({{"title", EscapeHtml(report.title)},
                                                  {"name", EscapeHtml(report.name)},
                                                  {"kinds", EscapeHtml(ControlKinds(report))}});
  return Page(report.title, body);
}

std::string NotFoundPage(const std::string& what) {
  return Page("Página não encontrada",
              "<h1>Página não encontrada</h1><p>" + EscapeHtml(what) +
                  "</p><p><a href=\"/\">Voltar à lista de relatórios</a></p>");
}

std::string LoginPage(const std::string& error, const std::string& user) {
  std::string body =
      "<h1>Entrar</h1><form method=\"post\" action=\"/login\" class=\"panel login\">";
  // The error comes first, announced to screen readers, and is tied to the
  // fields it concerns.
  if (!error.empty()) {
    body += "<p id=\"login-error\" class=\"error\" role=\"alert\">" + EscapeHtml(error) + "</p>";
  }
  const std::string described = error.empty() ? "" : " aria-describedby=\"login-error\" aria-invalid=\"true\"";
  body += "<label for=\"user\">Usuário</label>"
          "<input type=\"text\" id=\"user\" name=\"user\" autocomplete=\"username\" required"
          " autocapitalize=\"none\" spellcheck=\"false\" value=\"" + EscapeHtml(user) + "\"" +
          described + (user.empty() ? " autofocus" : "") + ">"
          "<label for=\"password\">Senha</label>"
          "<input type=\"password\" id=\"password\" name=\"password\" autocomplete=\"current-password\""
          " required" + described + (user.empty() ? "" : " autofocus") + ">"
          "<div class=\"actions\"><button type=\"submit\">Entrar</button></div></form>";
  return Page("Entrar", body, /*signed_in=*/false);
}

}  // namespace reportserver
