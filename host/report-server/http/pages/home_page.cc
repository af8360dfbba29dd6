#include "host/report-server/http/pages/home_page.h"

#include "host/report-server/http/pages/pages.h"
#include "host/report-server/http/pages/run_pages.h"

namespace reportserver {

namespace {

std::string TextOr(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : "";
}

std::string StateWord(const std::string& state) {
  if (state == "queued") return "na fila";
  if (state == "running") return "em execução";
  if (state == "done") return "concluído";
  if (state == "failed") return "falhou";
  if (state == "cancelled") return "cancelado";
  return state;
}

std::string RecentRuns(const nlohmann::json& recent, const std::string& zone) {
  if (!recent.is_array() || recent.empty()) return "";
  std::string items;
  for (const auto& run : recent) {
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

const std::string& HomeJs() {
  static const std::string js = R"JS(
'use strict';
(function () {
  const box = document.getElementById('search');
  if (!box) return;
  const count = document.getElementById('search-count');
  const none = document.getElementById('search-none');
  const items = Array.from(document.querySelectorAll('.families li[data-words]'));
  // Accents and letter case aside.
  function plain(text) {
    return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
  }
  items.forEach(function (item) { item.dataset.plain = plain(item.dataset.words); });
  function visible() { return items.filter(function (item) { return !item.hidden; }); }
  function filter() {
    const terms = plain(box.value).split(/\s+/).filter(Boolean);
    items.forEach(function (item) {
      item.hidden = !terms.every(function (term) { return item.dataset.plain.indexOf(term) >= 0; });
    });
    document.querySelectorAll('.families section.family').forEach(function (family) {
      family.hidden = family.querySelectorAll('li:not([hidden])').length === 0;
    });
    const found = visible().length;
    none.hidden = found > 0;
    count.textContent = terms.length === 0 ? '' :
      (found === 0 ? 'Nenhum relatório encontrado' : found + (found === 1 ? ' relatório' : ' relatórios'));
  }
  box.addEventListener('input', filter);
  box.addEventListener('keydown', function (event) {
    if (event.key !== 'Enter') return;
    const first = visible()[0];
    if (first) { event.preventDefault(); window.location.href = first.querySelector('a').href; }
  });
  document.addEventListener('keydown', function (event) {
    const target = event.target;
    const typing = target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' ||
                              target.tagName === 'SELECT' || target.isContentEditable);
    if (event.key === '/' && !typing && !event.ctrlKey && !event.metaKey && !event.altKey) {
      event.preventDefault();
      box.focus();
    }
  });
  if (box.value) filter();
})();
)JS";
  return js;
}

}  // namespace reportserver
