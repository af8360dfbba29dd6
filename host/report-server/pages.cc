/*
 * Builds the portal's HTML pages as strings, along with the stylesheet and browser script it
 * serves as fixed text. Every page passes through Page, which adds the head, the header bar with
 * its logout form, and the main element. Callers escape their own texts with EscapeHtml before
 * handing over the body. The list, report and login pages take catalogue entries or form values,
 * while the runs pages read run objects in the API's JSON shape. The report page is a shell that
 * its script fills through the API, relying on the element ids written here.
 */
#include "host/report-server/pages.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>

#include "host/printworks/html_text.h"

#include <map>
#include <vector>

namespace reportserver {

// Every text and attribute value taken from the catalogue, a run or the login form goes through
// this before it is placed in markup.
std::string EscapeHtml(const std::string& text) { return printworks::HtmlEscaped(text); }

namespace {

// Only the title is escaped here. The body is inserted as given, so it must already be markup with
// its texts escaped. Signing out is a POST form, not a link.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + EscapeHtml(title) + "</title>"
         "<link rel=\"stylesheet\" href=\"/static/portal.css\"></head>\n<body>"
         "<header class=\"bar\"><a href=\"/\">Relatórios da imobiliária</a> "
         "<a href=\"/runs\">Meus relatórios</a>"
         "<form method=\"post\" action=\"/logout\" class=\"signout\">"
         "<button type=\"submit\" class=\"link\">Sair</button></form></header>\n"
         "<main>" + body + "</main></body></html>\n";
}

}  // namespace

// The public name for Page; RunsPage and RunPage go through it.
std::string PageFrame(const std::string& title, const std::string& body) { return Page(title, body); }

// Groups the catalogue's reports by family. The five families listed first keep that order even
// when their reports come late, and any other family is appended the first time one of its reports
// is met. Within a family, reports stay in the order Reports() yields them.
std::string ListPage(const Catalogue& catalogue) {
  // Families in the order their first report comes, reports by title.
  std::vector<std::string> order = {"Cadastros", "Imóveis", "Chaves", "Placas", "Vistorias"};
  std::map<std::string, std::vector<const ReportEntry*>> families;
  for (const auto& report : catalogue.Reports()) {
    families[report->family].push_back(report.get());
    bool known = false;
    // known ends true when the report's family is already in order, so each family is appended
    // once.
    for (const auto& family : order) known = known || family == report->family;
    if (!known) order.push_back(report->family);
  }
  std::string body = "<h1>Relatórios</h1>\n<div class=\"families\">";
  for (const std::string& family : order) {
    auto it = families.find(family);
    // A listed family with no report in this catalogue is left out instead of being shown empty.
    if (it == families.end()) continue;
    body += "<section class=\"family\"><h2>" + EscapeHtml(family) + "</h2><ul>";
    for (const ReportEntry* report : it->second) {
      // The report's name serves both as the path segment of its page and as the muted label
      // beside the title.
      body += "<li><a href=\"/reports/" + EscapeHtml(report->name) + "\">" +
              EscapeHtml(report->title) + "</a> <span class=\"muted\">" +
              EscapeHtml(report->name) + "</span></li>";
    }
    body += "</ul></section>\n";
  }
  body += "</div>";
  return Page("Relatórios", body);
}

// Writes only the skeleton: the form is empty and the run and document panels stay hidden until
// portal.js fills them. The script finds these elements by their ids and reads the report's name
// from data-report, so renaming any of them breaks the page. The iframe's sandbox attribute has no
// tokens, so the document shown there gets every sandbox restriction.
std::string ReportPage(const ReportEntry& report) {
  const std::string body =
      "<h1>" + EscapeHtml(report.title) + " <span class=\"muted\">" + EscapeHtml(report.name) +
      "</span></h1>\n"
      "<div class=\"report\" id=\"report\" data-report=\"" + EscapeHtml(report.name) + "\">"
      "<section class=\"panel\"><h2>Parâmetros</h2>"
      "<form id=\"form\" class=\"form\" autocomplete=\"off\"></form>"
      "<p id=\"form-error\" class=\"error\" role=\"alert\" hidden></p>"
      "<div class=\"actions\"><button type=\"button\" id=\"run\">Emitir</button>"
      "<button type=\"button\" id=\"reset\" class=\"secondary\">Valores iniciais</button></div>"
      "</section>\n"
      "<section class=\"panel\" id=\"run-panel\" hidden><h2>Emissão</h2>"
      "<p id=\"run-state\" class=\"state\"></p>"
      "<progress id=\"progress\" max=\"1\" value=\"0\"></progress>"
      "<div class=\"actions\"><button type=\"button\" id=\"cancel\" class=\"secondary\">Cancelar"
      "</button></div>"
      "<p id=\"downloads\" class=\"downloads\" hidden></p>"
      "</section></div>\n"
      "<section id=\"document-panel\" class=\"document\" hidden>"
      "<iframe id=\"document\" title=\"Relatório emitido\" sandbox></iframe></section>\n"
      "<script src=\"/static/portal.js\"></script>";
  return Page(report.title, body);
}

std::string LoginPage(const std::string& error, const std::string& user) {
  std::string body =
      "<h1>Entrar</h1><form method=\"post\" action=\"/login\" class=\"panel login\">";
  // The error comes first, announced to screen readers, and is tied to the
  // fields it concerns.
  if (!error.empty()) {
    body += "<p id=\"login-error\" class=\"error\" role=\"alert\">" + EscapeHtml(error) + "</p>";
  }
  // Both inputs receive the same description and aria-invalid, and only when there is an error.
  const std::string described = error.empty() ? "" : " aria-describedby=\"login-error\" aria-invalid=\"true\"";
  // The user name is put back after a failed attempt. Autofocus goes to the name when it is empty
  // and to the password otherwise, so exactly one input carries it.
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
  // Built once, on the first call, and the returned reference stays valid for the process's life.
  // The media rule at the end stacks the report page's two columns below 800 pixels.
  static const std::string css = R"CSS(
:root { --ink: #1f2933; --muted: #616e7c; --line: #d9e2ec; --accent: #1f6feb;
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
.form { display: grid; grid-template-columns: max-content 1fr; gap: .5rem .75rem; align-items: center; }
.form label { color: var(--muted); }
.form input, .form select { font: inherit; padding: .3rem .45rem; border: 1px solid #bcccdc;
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
.state { margin: 0 0 .5rem; }
.downloads a { margin-right: .75rem; color: var(--accent); }
.document { margin-top: 1rem; }
.document iframe { width: 100%; height: 75vh; border: 1px solid var(--line); background: #fff;
                   border-radius: 8px; }
.login { max-width: 24rem; display: grid; gap: .5rem; }
.bar { display: flex; justify-content: space-between; align-items: center; }
.signout { margin: 0; }
button.link { background: none; border: 0; color: #fff; padding: 0; cursor: pointer; text-decoration: underline; }
table.audit { border-collapse: collapse; width: 100%; background: var(--paper); }
table.audit th, table.audit td { border: 1px solid var(--line); padding: .3rem .5rem; text-align: left;
                                 vertical-align: top; }
@media (max-width: 800px) { .report { grid-template-columns: 1fr; } }
)CSS";
  return css;
}

// The report page's script, served as fixed text, which returns at once on pages without the
// report element. The form's state lives on the server. Each change is appended to edits, and the
// whole list is posted to the report's form route, whose answer carries the controls to draw. A
// refused change is removed from the list, and the form is reloaded if that answer is still the
// latest. Only the newest answer is drawn, tracked by the asked counter, and data-pending on the
// form counts requests in flight.
const std::string& PortalJs() {
  // Built once into a static, like the stylesheet. Controls with choices become selects; when the
  // current text matches no choice, it is added as a selected first option so the server's value
  // still shows. Names beginning with pData get a text box plus a date picker, converting between
  // dd/mm/yyyy and the picker's ISO form; a picker value that does not convert is not sent. Names
  // matching the selections pattern, or captions containing ex.:, get a hint line. Redrawing
  // returns focus to the element with the same id if it is still enabled.
  static const std::string js = R"JS(
'use strict';
(function () {
  const root = document.getElementById('report');
  if (!root) return;
  const report = root.dataset.report;
  const form = document.getElementById('form');
  const formError = document.getElementById('form-error');
  const runButton = document.getElementById('run');
  const cancelButton = document.getElementById('cancel');
  const runPanel = document.getElementById('run-panel');
  const runState = document.getElementById('run-state');
  const progress = document.getElementById('progress');
  const downloads = document.getElementById('downloads');
  const documentPanel = document.getElementById('document-panel');
  const documentFrame = document.getElementById('document');
  // Every change made on the form, in order: the server applies them to a
  // fresh form as the command line does, and answers with the form.
  let edits = [];
  let currentRun = null;
  let events = null;

  // Parameters that take a selection text.
  const selections = /^p(Codigo(Imovel|Placa|Categorias|TipoImovel|Empreend|Proprietario|Vistoria)|TipoMov|TipoInfraestrutura|TiposComodos|TipoGrupo|TipoImoveis)$/i;
  const labels = { queued: 'Na fila', running: 'Emitindo', done: 'Concluído',
                   failed: 'Falhou', cancelled: 'Cancelado' };

  function api(method, path, body) {
    const options = { method: method, headers: {}, credentials: 'same-origin' };
    if (body !== undefined) {
      options.headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body);
    }
    return fetch(path, options).then(function (response) {
      return response.json().then(function (data) { return { status: response.status, data: data }; });
    });
  }

  function showError(message) {
    formError.textContent = message || '';
    formError.hidden = !message;
  }

  function toIsoDate(text) {
    const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(text.trim());
    return m ? m[3] + '-' + m[2] + '-' + m[1] : '';
  }

  function fromIsoDate(iso) {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso);
    return m ? m[3] + '/' + m[2] + '/' + m[1] : '';
  }

  // Answers may come back out of order: only the latest is shown.
  // data-pending counts the answers still awaited.
  let asked = 0;
  let pending = 0;
  function settle(delta) {
    pending += delta;
    form.dataset.pending = String(pending);
  }

  function edit(name, value) {
    const change = [name, value];
    edits.push(change);
    const mine = ++asked;
    settle(1);
    api('POST', '/api/reports/' + report + '/form', { edits: edits }).then(function (answer) {
      if (answer.status !== 200) {
        edits.splice(edits.indexOf(change), 1);
        showError(answer.data.error);
      } else {
        showError('');
      }
      if (mine === asked) {
        if (answer.status === 200) renderForm(answer.data.controls);
        else loadForm();
      }
    }).finally(function () { settle(-1); });
  }

  function field(control) {
    const id = 'f-' + control.name;
    if (control.choices.length > 0) {
      const select = document.createElement('select');
      let chosen = false;
      control.choices.forEach(function (choice) {
        const option = document.createElement('option');
        option.value = choice.value;
        option.textContent = choice.text;
        if (!chosen && choice.text === control.text) { option.selected = true; chosen = true; }
        select.appendChild(option);
      });
      if (!chosen) {
        const option = document.createElement('option');
        option.value = control.text;
        option.textContent = control.text;
        option.selected = true;
        select.insertBefore(option, select.firstChild);
      }
      select.id = id;
      select.addEventListener('change', function () { edit(control.name, select.value); });
      return select;
    }
    const input = document.createElement('input');
    input.type = 'text';
    input.id = id;
    input.value = control.text;
    input.addEventListener('change', function () { edit(control.name, input.value); });
    if (/^pData/i.test(control.name)) {
      input.placeholder = 'dd/mm/aaaa';
      input.inputMode = 'numeric';
      const picker = document.createElement('input');
      picker.type = 'date';
      picker.title = 'Escolher a data';
      picker.tabIndex = -1;
      picker.value = toIsoDate(control.text);
      picker.disabled = !control.enabled;
      picker.addEventListener('change', function () {
        const text = fromIsoDate(picker.value);
        if (text) edit(control.name, text);
      });
      const box = document.createElement('span');
      box.className = 'date';
      box.appendChild(input);
      box.appendChild(picker);
      input.disabled = !control.enabled;
      return box;
    }
    return input;
  }

  function renderForm(controls) {
    const focused = document.activeElement && document.activeElement.id;
    form.textContent = '';
    controls.forEach(function (control) {
      const label = document.createElement('label');
      label.htmlFor = 'f-' + control.name;
      label.textContent = control.caption || control.name;
      const element = field(control);
      const input = element.querySelector ? (element.querySelector('input') || element) : element;
      input.disabled = !control.enabled;
      input.name = control.name;
      form.appendChild(label);
      form.appendChild(element);
      if (selections.test(control.name) || /ex\.:/.test(control.caption)) {
        const hint = document.createElement('div');
        hint.className = 'hint';
        hint.textContent = 'Números ou intervalos separados por ; ou , (ex.: 1-5; 8; 10)';
        form.appendChild(hint);
      }
    });
    if (focused) {
      const again = document.getElementById(focused);
      if (again && !again.disabled) again.focus();
    }
  }

  function loadForm() {
    const mine = ++asked;
    settle(1);
    api('POST', '/api/reports/' + report + '/form', { edits: edits }).then(function (answer) {
      if (mine !== asked) return;
      if (answer.status === 200) renderForm(answer.data.controls);
      else showError(answer.data.error);
    }).finally(function () { settle(-1); });
  }

  function showState(state) {
    runState.textContent = labels[state.state] || state.state;
    if (state.progress.total > 0) {
      progress.max = state.progress.total;
      progress.value = state.progress.current;
    }
  }

  function finish(state) {
    if (events) { events.close(); events = null; }
    showState(state);
    runButton.disabled = false;
    cancelButton.disabled = true;
    if (state.state === 'done') {
      progress.max = 1;
      progress.value = 1;
      const base = '/api/runs/' + state.id + '/output.';
      downloads.textContent = 'Baixar: ';
      ['pdf', 'xlsx', 'csv', 'txt'].forEach(function (extension) {
        const link = document.createElement('a');
        link.href = base + extension;
        link.textContent = extension.toUpperCase();
        link.setAttribute('download', '');
        downloads.appendChild(link);
      });
      downloads.hidden = false;
      documentFrame.src = base + 'html';
      documentPanel.hidden = false;
    } else if (state.state === 'failed') {
      showError(state.error);
    }
  }

  function startRun() {
    showError('');
    runButton.disabled = true;
    downloads.hidden = true;
    documentPanel.hidden = true;
    progress.removeAttribute('value');
    api('POST', '/api/reports/' + report + '/runs', { params: edits }).then(function (answer) {
      if (answer.status !== 202) {
        runButton.disabled = false;
        showError(answer.data.error);
        return;
      }
      currentRun = answer.data.id;
      runPanel.hidden = false;
      cancelButton.disabled = false;
      runState.textContent = labels.queued;
      events = new EventSource('/api/runs/' + currentRun + '/events');
      events.addEventListener('progress', function (event) {
        const p = JSON.parse(event.data);
        runState.textContent = labels.running + ' (' + p.current + ' de ' + p.total + ')';
        progress.max = Math.max(p.total, 1);
        progress.value = p.current;
      });
      events.addEventListener('end', function (event) { finish(JSON.parse(event.data)); });
      events.onerror = function () {
        if (!events) return;
        events.close();
        events = null;
        api('GET', '/api/runs/' + currentRun).then(function (answer) { finish(answer.data); });
      };
    });
  }

  runButton.addEventListener('click', startRun);
  cancelButton.addEventListener('click', function () {
    if (currentRun) api('DELETE', '/api/runs/' + currentRun).then(function (answer) { finish(answer.data); });
  });
  document.getElementById('reset').addEventListener('click', function () {
    edits = [];
    showError('');
    loadForm();
  });
  form.addEventListener('submit', function (event) { event.preventDefault(); });
  loadForm();
})();
)JS";
  // In the script, running posts the edits as params and needs a 202 answer carrying the run's id;
  // progress then arrives over an EventSource on the run's events route. An end event, or the
  // answer to a cancel, goes to finish, which closes the stream. For a done run, finish adds
  // download links and loads the HTML output into the sandboxed frame; for a failed run, it shows
  // the error. If the stream errors, the script asks for the run once and finishes with that
  // answer.
  return js;
}

namespace {

// A JSON value becomes text only when it is a string; a number, null or any other value gives the
// fallback, so a numeric id shows as empty.
std::string TextOr(const nlohmann::json& value, const std::string& fallback = "") {
  return value.is_string() ? value.get<std::string>() : fallback;
}

// Reads params as a list of name and value pairs and joins them as name=value, separated by a
// comma and a space. For example, pairs pA with "1" and pB with the number 2 give pA=1, pB=
// because a non-string value becomes empty. The result is plain text, which the callers escape.
std::string ParamsText(const nlohmann::json& params) {
  std::string text;
  for (const auto& pair : params) {
    // Anything other than a two-element array is skipped, and a separator is written only after
    // some pair has been written.
    if (!pair.is_array() || pair.size() != 2) continue;
    if (!text.empty()) text += ", ";
    text += TextOr(pair[0]) + "=" + TextOr(pair[1]);
  }
  return text;
}

// Seconds between two ISO times of the API, or empty when one is missing.
std::string DurationText(const nlohmann::json& run) {
  // Converts one ISO time to seconds since the epoch in UTC. It gives nothing when the value is
  // not a string or lacks the six date and time numbers. Fractional seconds stop the last %d and
  // are dropped.
  auto seconds = [](const nlohmann::json& at) -> std::optional<std::int64_t> {
    if (!at.is_string()) return std::nullopt;
    std::tm tm{};
    int offset_h = 0, offset_m = 0;
    char sign = '+';
    const std::string text = at.get<std::string>();
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) != 6) {
      return std::nullopt;
    }
    // In a text with a four-digit year, the date's own hyphens sit at positions 4 and 7, so only a
    // sign after position 10 is taken as the zone. A trailing Z, or no sign at all, leaves the
    // offset at zero.
    const size_t zone = text.find_last_of("+-Z");
    if (zone != std::string::npos && zone > 10 && text[zone] != 'Z') {
      sign = text[zone];
      // Reads the offset's hours and minutes: +03:00 gives 3 and 0.
      std::sscanf(text.c_str() + zone + 1, "%d:%d", &offset_h, &offset_m);
    }
    // std::tm counts years from 1900 and months from zero.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm reads the fields as UTC, so subtracting the zone's offset gives the real instant. For
    // example, 12:00:00+03:00 becomes 12:00 less 10800 seconds, that is 09:00 UTC; a minus sign
    // makes the offset negative, so it is added instead.
    const std::int64_t local = static_cast<std::int64_t>(timegm(&tm));
    const std::int64_t offset = (offset_h * 3600 + offset_m * 60) * (sign == '-' ? -1 : 1);
    return local - offset;
  };
  // A missing started or ended key yields null, which the lambda turns into nothing, so the
  // duration stays empty.
  auto start = seconds(run.value("started", nlohmann::json()));
  auto end = seconds(run.value("ended", nlohmann::json()));
  if (!start || !end) return "";
  // Whole seconds: started at 10:00:00Z and ended at 10:01:30Z give 90 s.
  return std::to_string(*end - *start) + " s";
}

// Returns links to each output format, but only for a run whose state is done; otherwise it
// returns an empty string. The result is markup, so callers place it without escaping, and the id
// inside it is escaped here.
std::string DocumentLinks(const nlohmann::json& run) {
  if (TextOr(run["state"]) != "done") return "";
  std::string links;
  for (const char* extension : {"pdf", "html", "xlsx", "csv", "txt", "jsonl"}) {
    links += "<a href=\"/api/runs/" + EscapeHtml(TextOr(run["id"])) + "/output." + extension + "\">" +
             extension + "</a> ";
  }
  return links;
}

}  // namespace

// Expects runs as a JSON array of run objects and writes one table row per run. Each text is
// escaped, and the report's name links to that run's page.
std::string RunsPage(const nlohmann::json& runs) {
  std::string body =
      "<h1>Meus relatórios</h1><table class=\"audit\"><thead><tr><th>Quem</th><th>Quando</th><th>Relatório</th>"
      "<th>Parâmetros</th><th>Situação</th><th>Duração</th><th>Documentos</th></tr></thead><tbody>";
  for (const auto& run : runs) {
    body += "<tr><td>" + EscapeHtml(TextOr(run["user"])) + "</td><td>" + EscapeHtml(TextOr(run["created"])) +
            "</td><td><a href=\"/runs/" + EscapeHtml(TextOr(run["id"])) + "\">" +
            EscapeHtml(TextOr(run["report"])) + "</a></td><td>" + EscapeHtml(ParamsText(run["params"])) +
            "</td><td>" + EscapeHtml(TextOr(run["state"])) + "</td><td>" + EscapeHtml(DurationText(run)) +
            "</td><td>" + DocumentLinks(run) + "</td></tr>";
  }
  // An empty list gets one row spanning all seven columns of the header.
  if (runs.empty()) body += "<tr><td colspan=\"7\">Nenhuma execução.</td></tr>";
  body += "</tbody></table>";
  return PageFrame("Meus relatórios", body);
}

std::string RunPage(const nlohmann::json& run) {
  const auto& progress = run["progress"];
  std::string body = "<h1>" + EscapeHtml(TextOr(run["report"])) + "</h1><dl>";
  // Terms are fixed literals and go in as markup; values are escaped here.
  auto item = [&body](const std::string& term, const std::string& value) {
    body += "<dt>" + term + "</dt><dd>" + EscapeHtml(value) + "</dd>";
  };
  item("Execução", TextOr(run["id"]));
  item("Quem", TextOr(run["user"]));
  item("Parâmetros", ParamsText(run["params"]));
  item("Situação", TextOr(run["state"]));
  // current and total default to 0 when absent, so a run with no progress reads 0 de 0.
  item("Progresso", std::to_string(progress.value("current", 0LL)) + " de " +
                        std::to_string(progress.value("total", 0LL)));
  item("Pedida em", TextOr(run["created"]));
  item("Início", TextOr(run["started"]));
  item("Fim", TextOr(run["ended"]));
  item("Duração", DurationText(run));
  // The error row appears only when the run carries an error text.
  if (run["error"].is_string()) item("Erro", TextOr(run["error"]));
  body += "</dl><p>" + DocumentLinks(run) + "</p><p><a href=\"/runs\">Meus relatórios</a></p>";
  // PageFrame escapes the title, so the id is added raw here.
  return PageFrame("Execução " + TextOr(run["id"]), body);
}

}  // namespace reportserver
