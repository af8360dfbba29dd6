#include "host/report-server/http/pages/pages.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>

#include "host/printworks/html_text.h"
#include "host/report-server/http/request_context.h"

#include <map>

#include <nlohmann/json.hpp>
#include <vector>

namespace reportserver {

std::string EscapeHtml(const std::string& text) { return printworks::HtmlEscaped(text); }

namespace {

// The audit page is for administrators: only they see its link.
std::string AuditLink() {
  return CurrentRequest().role == "administrador" ? " <a href=\"/audit\">Auditoria</a>" : "";
}

std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + EscapeHtml(title) + "</title>"
         "<link rel=\"stylesheet\" href=\"/static/portal.css\"></head>\n<body>"
         "<header class=\"bar\"><a href=\"/\">Relatórios da imobiliária</a> "
         "<a href=\"/runs\">Meus relatórios</a> <a href=\"/schedules\">Agendamentos</a>" +
         AuditLink() +
         "<form method=\"post\" action=\"/logout\" class=\"signout\">"
         "<button type=\"submit\" class=\"link\">Sair</button></form></header>\n"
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
  return kinds.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string ReportPage(const ReportEntry& report) {
  const std::string body =
      "<h1>" + EscapeHtml(report.title) + "</h1>\n"
      "<p class=\"detail\">Identificação do relatório: " + EscapeHtml(report.name) + "</p>\n"
      "<div class=\"report\" id=\"report\" data-report=\"" + EscapeHtml(report.name) +
      "\" data-kinds=\"" + EscapeHtml(ControlKinds(report)) + "\">"
      "<section class=\"panel\" aria-labelledby=\"params-title\"><h2 id=\"params-title\">Parâmetros</h2>"
      "<form id=\"form\" class=\"form\" autocomplete=\"off\" novalidate></form>"
      "<p id=\"form-error\" class=\"error\" role=\"alert\" hidden></p>"
      "<div class=\"actions\"><button type=\"button\" id=\"run\">Emitir</button>"
      "<button type=\"button\" id=\"reset\" class=\"secondary\">Valores iniciais</button>"
      "<button type=\"button\" id=\"save-favourite\" class=\"secondary\" aria-expanded=\"false\""
      " aria-controls=\"favourite-form\">Salvar como favorito</button></div>"
      "<div id=\"favourite-form\" class=\"favourite-form\" hidden>"
      "<label for=\"favourite-name\">Nome do favorito</label>"
      "<input type=\"text\" id=\"favourite-name\" maxlength=\"100\" autocomplete=\"off\""
      " aria-describedby=\"favourite-hint\">"
      "<p id=\"favourite-hint\" class=\"muted\">Os parâmetros do formulário ficam salvos com este nome;"
      " um nome já usado é substituído.</p>"
      "<p id=\"favourite-error\" class=\"field-error\" hidden></p>"
      "<div class=\"actions\"><button type=\"button\" id=\"favourite-save\">Salvar</button>"
      "<button type=\"button\" id=\"favourite-cancel\" class=\"secondary\">Cancelar</button></div></div>"
      "<section class=\"favourites\" aria-labelledby=\"favourites-title\">"
      "<h3 id=\"favourites-title\" tabindex=\"-1\">Favoritos</h3>"
      "<p id=\"no-favourites\" class=\"muted\">Nenhum favorito salvo para este relatório.</p>"
      "<ul id=\"favourite-list\" class=\"favourite-list\"></ul></section>"
      "</section>\n"
      "<section class=\"panel\" id=\"run-panel\" aria-labelledby=\"run-title\" hidden>"
      "<h2 id=\"run-title\">Emissão</h2>"
      "<p id=\"run-state\" class=\"state\" tabindex=\"-1\"></p>"
      "<progress id=\"progress\" max=\"1\" value=\"0\" aria-label=\"Andamento da emissão\"></progress>"
      "<p id=\"elapsed\" class=\"muted\"></p>"
      "<div class=\"actions\"><button type=\"button\" id=\"cancel\" class=\"secondary\">Cancelar"
      "</button></div>"
      "</section></div>\n"
      "<p id=\"announcer\" class=\"visually-hidden\" role=\"status\" aria-live=\"polite\"></p>\n"
      "<section id=\"document-panel\" class=\"document\" aria-labelledby=\"result-title\" hidden>"
      "<h2 id=\"result-title\" tabindex=\"-1\">Resultado</h2>"
      "<p id=\"stale\" class=\"stale-note\" hidden>Os parâmetros mudaram depois desta emissão: "
      "emita de novo para vê-los aplicados.</p>"
      "<div class=\"result-actions\"><button type=\"button\" id=\"print\" hidden>Imprimir</button>"
      "<p id=\"downloads\" class=\"downloads\" hidden></p></div>"
      "<p id=\"print-state\" class=\"muted\" role=\"status\" aria-live=\"polite\"></p>"
      "<p id=\"document-loading\" class=\"loading-note\" role=\"status\" hidden>Carregando o documento… "
      "Um relatório grande pode demorar; o <a id=\"loading-pdf\" href=\"#\">PDF</a> já pode ser baixado.</p>"
      "<iframe id=\"document\" title=\"Relatório emitido\" sandbox></iframe></section>\n"
      "<script src=\"/static/portal.js\"></script>";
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
  return Page("Entrar", body);
}

}  // namespace reportserver
