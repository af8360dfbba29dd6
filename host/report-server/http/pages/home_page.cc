/*
 * Builds the HTML above the report list: a greeting when a user is given, the recent runs from the
 * API's state objects, and the search box. The box's behaviour comes only from /static/home.js,
 * loaded deferred. Each run field is read leniently, and every text is escaped before it goes into
 * the page.
 */
#include "host/report-server/http/pages/home_page.h"

#include "host/report-server/http/pages/pages.h"
#include "host/report-server/http/pages/run_pages.h"

namespace reportserver {

namespace {

// A value that is not a string, such as null, a number or a missing field, becomes empty text, so
// a sparse run still renders.
std::string TextOr(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : "";
}

// A state not listed here is shown as it comes.
std::string StateWord(const std::string& state) {
  if (state == "queued") return "na fila";
  if (state == "running") return "em execução";
  if (state == "done") return "concluído";
  if (state == "failed") return "falhou";
  if (state == "cancelled") return "cancelado";
  return state;
}

std::string RecentRuns(const nlohmann::json& recent, const std::string& zone) {
  // An empty list or a non-array leaves the whole section out.
  if (!recent.is_array() || recent.empty()) return "";
  std::string items;
  for (const auto& run : recent) {
    // The title falls back to the report's name when it is empty; the id goes into the link path
    // escaped.
    items += "<li><a href=\"/runs/" + EscapeHtml(TextOr(run["id"])) + "\">" +
             EscapeHtml(TextOr(run["title"]).empty() ? TextOr(run["report"]) : TextOr(run["title"])) +
             "</a> <span class=\"muted\">" + EscapeHtml(LocalTimeText(run["created"], zone)) + ", " +
             EscapeHtml(StateWord(TextOr(run["state"]))) + "</span></li>";
  }
  return "<section class=\"panel recent\" aria-labelledby=\"recent-title\"><h2 id=\"recent-title\">"
         "Últimas emissões</h2><ul>" + items + "</ul><p><a href=\"/runs\">Todas as emissões</a></p></section>";
}

}  // namespace

std::string HomeTop(const std::string& user, const std::string& role, const nlohmann::json& recent,
                    const std::string& zone) {
  std::string html;
  if (!user.empty()) {
    html += "<p class=\"who\">Você entrou como <strong>" + EscapeHtml(user) + "</strong>" +
            (role.empty() ? "" : " (" + EscapeHtml(role) + ")") + ".</p>";
  }
  // The recent runs come before the search box.
  html += RecentRuns(recent, zone);
  html +=
      "<div class=\"search\" role=\"search\"><label for=\"search\">Procurar relatório</label> "
      "<input type=\"search\" id=\"search\" autocomplete=\"off\" aria-describedby=\"search-hint\">"
      "<p id=\"search-hint\" class=\"muted\">Pelo título, pelo grupo ou por palavras como "
      "&quot;recibo&quot; ou &quot;vistoria&quot;; a tecla / traz até aqui e Enter abre o primeiro.</p>"
      "<p id=\"search-count\" class=\"visually-hidden\" role=\"status\" aria-live=\"polite\"></p>"
      "<p id=\"search-none\" class=\"muted\" hidden>Nenhum relatório encontrado.</p></div>"
      "<script src=\"/static/home.js\" defer></script>";
  return html;
}

}  // namespace reportserver
