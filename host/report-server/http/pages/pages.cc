#include "host/report-server/http/pages/pages.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>

#include "host/printworks/html_text.h"
#include "host/report-server/http/request_context.h"
#include "host/report-server/json_dump.h"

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
  return DumpJson(kinds);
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

const std::string& PortalCss() {
  static const std::string css = R"CSS(
:root { --ink: #1f2933; --muted: #616e7c; --line: #d9e2ec; --accent: #1558c0;
        --paper: #ffffff; --ground: #f5f7fa; --error: #b42318; --closed: #eef1f4; }
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.45 system-ui, "DejaVu Sans", sans-serif; color: var(--ink);
       background: var(--ground); }
.bar { background: #243b53; padding: .6rem 1.5rem; }
.bar a { color: #fff; text-decoration: none; font-weight: 600; }
main { padding: 1rem 1.5rem 2rem; max-width: 1200px; margin: 0 auto; }
h1 { font-size: 1.5rem; margin: .5rem 0 1rem; }
h2 { font-size: 1.05rem; margin: 0 0 .75rem; }
.muted { color: var(--muted); font-size: .8em; font-weight: normal; }
.families { display: grid; grid-template-columns: repeat(auto-fill, minmax(18rem, 1fr)); gap: 1rem;
             align-items: start; }
.family, .panel { background: var(--paper); border: 1px solid var(--line); border-radius: 8px;
                  padding: 1rem 1.25rem; }
.family ul { list-style: none; margin: 0; padding: 0; }
.family li { padding: .3rem 0; border-top: 1px solid var(--line); }
.family li:first-child { border-top: 0; }
.family a { color: var(--accent); text-decoration: none; }
.family a:hover { text-decoration: underline; }
.report { display: grid; grid-template-columns: minmax(20rem, 2fr) minmax(16rem, 1fr); gap: 1rem;
          align-items: start; }
.form label { color: var(--muted); }
.form input, .form select { font: inherit; padding: .3rem .45rem; border: 1px solid #7b8794;
                            border-radius: 4px; background: #fff; min-width: 0; width: 100%; }
.form .date { display: flex; gap: .4rem; }
.form .date input[type=date] { width: 2.4rem; flex: none; color: transparent; padding: .3rem .35rem;
                               cursor: pointer; }
.form .date input[type=date]::-webkit-datetime-edit { display: none; }
.form .hint { grid-column: 2; color: var(--muted); font-size: .8rem; margin-top: -.35rem; }
.form :disabled { background: var(--closed); color: var(--muted); border-style: dashed; }
.actions { margin-top: 1rem; display: flex; gap: .5rem; }
button { font: inherit; padding: .4rem 1rem; border-radius: 4px; border: 1px solid var(--accent);
         background: var(--accent); color: #fff; cursor: pointer; }
button.secondary { background: #fff; color: var(--accent); }
button:disabled { opacity: .5; cursor: default; }
.error { color: var(--error); background: #fef3f2; border: 1px solid #fecdca; border-radius: 4px;
         padding: .5rem .75rem; margin: .75rem 0 0; }
progress { width: 100%; height: 1rem; }
tr.failed td { color: var(--error); background: #fef3f2; }
tr.failed td.error { border: 0; padding: inherit; margin: 0; font-weight: 600; }
.state { margin: 0 0 .5rem; }
.downloads a { margin-right: .75rem; color: var(--accent); }
.document { margin-top: 1rem; }
.document iframe { width: 100%; height: 75vh; border: 1px solid var(--line); background: #fff;
                   border-radius: 8px; }
.login { max-width: 24rem; display: grid; gap: .5rem; }
.bar { display: flex; flex-wrap: wrap; justify-content: flex-start; align-items: center; gap: .3rem 1rem; }
.signout { margin: 0 0 0 auto; }
button.link { background: none; border: 0; color: #fff; padding: 0; cursor: pointer; text-decoration: underline; }
table.audit { border-collapse: collapse; width: 100%; background: var(--paper); }
table.audit th, table.audit td { border: 1px solid var(--line); padding: .3rem .5rem; text-align: left;
                                 vertical-align: top; }
@media (max-width: 800px) { .report { grid-template-columns: minmax(0, 1fr); } }
.detail { color: var(--muted); font-size: .8rem; margin: -.75rem 0 1rem; }
.form { display: grid; gap: .6rem; }
.form .row { display: grid; grid-template-columns: 12rem minmax(0, 1fr); gap: .25rem .75rem;
             align-items: start; }
.form .row > label { padding-top: .35rem; }
.form .cell { min-width: 0; }
.combo { position: relative; }
.options { position: absolute; z-index: 10; left: 0; right: 0; margin: 2px 0 0; padding: 0; list-style: none;
           background: #fff; border: 1px solid #7b8794; border-radius: 4px; max-height: 16rem; overflow-y: auto;
           box-shadow: 0 4px 12px rgba(0, 0, 0, .15); }
.options li { padding: .3rem .5rem; cursor: pointer; }
.options li.active, .options li:hover { background: #dbeafe; }
.options li[aria-selected=true] { font-weight: 600; }
.options .code { color: var(--muted); display: inline-block; min-width: 2.5rem; }
.options li.active .code, .options li:hover .code { color: #334155; }
.search { margin: 0 0 1rem; }
.search input { font: inherit; padding: .35rem .5rem; width: min(28rem, 100%); border: 1px solid #7b8794;
                border-radius: 4px; }
.search p { margin: .25rem 0 0; }
.who { margin: 0 0 .75rem; }
section.recent ul { margin: 0; padding-left: 1.2rem; }
section.recent.panel { margin-bottom: 1rem; }
section.recent a { color: var(--accent); }
.options .none { color: var(--muted); cursor: default; }
.names { margin: .2rem 0 0; color: var(--muted); font-size: .85rem; overflow-wrap: anywhere; }
.field-error { margin: .2rem 0 0; color: var(--error); font-size: .9rem; }
.form [aria-invalid=true] { border-color: var(--error); border-width: 2px; }
:focus-visible { outline: 3px solid #1f6feb; outline-offset: 2px; }
.visually-hidden { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0);
                   white-space: nowrap; }
.loading-note { background: #eff6ff; border: 1px solid #60a5fa; border-radius: 4px; padding: .4rem .75rem; }
iframe.print-frame { position: absolute; width: 0; height: 0; border: 0; visibility: hidden; }
.stale-note { background: #fffbeb; border: 1px solid #f59e0b; border-radius: 4px; padding: .4rem .75rem; }
.document.stale iframe { opacity: .55; }
.document h2 { margin: 0 0 .5rem; }
.result-actions { display: flex; flex-wrap: wrap; gap: .5rem 1rem; align-items: center; margin-bottom: .75rem; }
.result-actions .downloads { margin: 0; }
.downloads a { display: inline-block; padding: .2rem 0; }
.favourite-form { margin-top: 1rem; display: grid; gap: .35rem; max-width: 28rem; }
.favourite-form[hidden] { display: none; }
.report .actions { flex-wrap: wrap; }
.favourite-form label { color: var(--muted); }
.favourite-form input { font: inherit; padding: .3rem .45rem; border: 1px solid #7b8794; border-radius: 4px; }
.favourite-form input[aria-invalid=true] { border-color: var(--error); border-width: 2px; }
.favourite-form .actions, .favourite-form p { margin: 0; }
.favourites h3 { font-size: 1rem; margin: 1.25rem 0 .5rem; }
.favourites ul { list-style: none; margin: 0; padding: 0; }
.favourites li { display: flex; flex-wrap: wrap; align-items: center; gap: .5rem; padding: .3rem 0;
                 border-top: 1px solid var(--line); }
.favourites li:first-child { border-top: 0; }
.favourites .favourite-name { flex: 1 1 10rem; overflow-wrap: anywhere; }
.favourites li button { padding: .2rem .7rem; }
.favourites .muted { font-size: .85rem; }
section.favourites.panel { margin-bottom: 1rem; }
section.favourites.panel a { color: var(--accent); }
.scroll { overflow-x: auto; margin-bottom: 1rem; }
.form textarea { font: inherit; width: 100%; padding: .3rem .45rem; border: 1px solid #7b8794;
                 border-radius: 4px; }
.form fieldset { min-width: 0; border: 1px solid var(--line); border-radius: 4px; }
.form input[type=checkbox] { width: auto; }
.choices label { display: inline-flex; gap: .3rem; align-items: center; margin-right: 1rem;
                 white-space: nowrap; }
table.audit td button { padding: .2rem .6rem; margin: 0 .25rem .25rem 0; }
@media (max-width: 600px) {
  main { padding: .75rem; }
  .form .row { grid-template-columns: 1fr; }
  .report { grid-template-columns: minmax(0, 1fr); }
  .document iframe { height: 70vh; }
}
form.filters { display: flex; flex-wrap: wrap; gap: 0 1rem; align-items: flex-end; margin-bottom: 1rem; }
form.filters p { margin: .3rem 0; max-width: 100%; }
form.filters select, form.filters input { max-width: 100%; font: inherit; }
nav.pager { margin: .5rem 0; display: flex; flex-wrap: wrap; gap: .5rem 1rem; }
.document-link { white-space: nowrap; }
ul.shown { list-style: none; margin: 0; padding: 0; }
ul.shown .caption { color: var(--muted); }
dl.run { display: grid; grid-template-columns: max-content minmax(0, 1fr); gap: .3rem 1rem; }
dl.run dd { margin: 0; overflow-wrap: anywhere; }
@media (max-width: 600px) {
  table.cards thead { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); }
  table.cards, table.cards tbody, table.cards tr, table.cards td { display: block; width: auto; }
  table.cards tr { border: 1px solid var(--line); border-radius: 8px; margin-bottom: .75rem; padding: .4rem .6rem; }
  table.cards td { border: 0; padding: .15rem 0; overflow-wrap: anywhere; }
  table.cards td[data-label]::before { content: attr(data-label) ": "; color: var(--muted); }
  dl.run { grid-template-columns: minmax(0, 1fr); }
}
)CSS";
  return css;
}


}  // namespace reportserver
