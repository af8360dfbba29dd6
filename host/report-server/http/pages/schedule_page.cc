#include "host/report-server/http/pages/schedule_page.h"

#include <nlohmann/json.hpp>

#include "host/report-server/http/pages/pages.h"
#include "host/report-server/json_dump.h"

namespace reportserver {

namespace {

// Which controls of each report take a date, a number or a selection of
// codes: {"REPORT": {"CONTROL": "date", ...}, ...}.
std::string ReportKinds(const Catalogue& catalogue) {
  nlohmann::json kinds = nlohmann::json::object();
  for (const auto& report : catalogue.Reports()) {
    nlohmann::json controls = nlohmann::json::object();
    for (const printworks::LayoutFormControl& control : report->layout.form) {
      if (!control.kind.empty()) controls[control.name] = control.kind;
    }
    kinds[report->name] = std::move(controls);
  }
  return DumpJson(kinds);
}

}  // namespace

std::string SchedulesPage(const Catalogue& catalogue) {
  std::string reports;
  for (const auto& report : catalogue.Reports()) {
    reports += "<option value=\"" + EscapeHtml(report->name) + "\">" + EscapeHtml(report->title) +
               "</option>";
  }
  std::string formats;
  for (const char* format : {"pdf", "html", "xlsx", "csv", "txt", "jsonl"}) {
    formats += std::string("<label><input type=\"checkbox\" name=\"formats\" value=\"") + format +
               "\"" + (std::string(format) == "pdf" ? " checked" : "") + "> " + format + "</label> ";
  }
  std::string weekdays;
  const char* names[] = {"segunda", "terça", "quarta", "quinta", "sexta", "sábado", "domingo"};
  for (int day = 1; day <= 7; ++day) {
    weekdays += "<label><input type=\"checkbox\" name=\"weekdays\" value=\"" + std::to_string(day) +
                "\"> " + names[day - 1] + "</label> ";
  }
  std::string days;
  for (int day = 1; day <= 28; ++day) {
    days += "<option value=\"" + std::to_string(day) + "\">" + std::to_string(day) + "</option>";
  }
  days += "<option value=\"last\">último dia</option>";
  const std::string body =
      "<h1>Agendamentos</h1>\n"
      "<p id=\"announcer\" class=\"visually-hidden\" role=\"status\" aria-live=\"polite\"></p>"
      "<p id=\"list-error\" class=\"error\" role=\"alert\" hidden></p>"
      "<div class=\"scroll\"><table id=\"schedules\" class=\"audit\"><caption class=\"visually-hidden\">Agendamentos</caption>"
      "<thead><tr><th scope=\"col\">Relatório</th><th scope=\"col\">Quando</th>"
      "<th scope=\"col\">Próxima</th><th scope=\"col\">Destinatários</th>"
      "<th scope=\"col\">Situação</th><th scope=\"col\">Ações</th></tr></thead><tbody></tbody></table></div>\n"
      "<section class=\"panel\" id=\"s-send\" aria-labelledby=\"s-send-title\" hidden>"
      "<h2 id=\"s-send-title\">Envio agora</h2>"
      "<p id=\"s-send-state\" role=\"status\" aria-live=\"polite\"></p>"
      "<progress id=\"s-send-progress\" max=\"1\" value=\"0\" aria-label=\"Andamento da emissão\"></progress>"
      "<ul id=\"s-send-deliveries\" aria-live=\"polite\"></ul>"
      "<p><a id=\"s-send-run\" href=\"#\">Ver a execução</a></p></section>\n"
      "<p id=\"s-not-yours\" class=\"muted\" hidden>Agendamentos são criados por gerentes e "
      "administradores.</p>"
      "<section class=\"panel\" id=\"s-form-panel\" aria-labelledby=\"form-title\">"
      "<h2 id=\"form-title\">Novo agendamento</h2>"
      "<form id=\"schedule-form\" class=\"form\" novalidate data-kinds=\"" + EscapeHtml(ReportKinds(catalogue)) +
      "\">"
      "<input type=\"hidden\" name=\"id\">"
      "<p><label for=\"s-report\">Relatório</label> <select id=\"s-report\" name=\"report\">" + reports +
      "</select></p>"
      "<fieldset id=\"s-params\"><legend>Parâmetros</legend>"
      "<p class=\"muted\">Os do próprio relatório; cada data pode ser fixa ou relativa ao dia em que "
      "roda (\"início do mês anterior\", …); um nome digitado numa lista vale pelo seu código.</p>"
      "<div id=\"s-fields\" class=\"form\"></div></fieldset>"
      "<fieldset class=\"choices\"><legend>Formatos</legend>" + formats + "</fieldset>"
      "<p><label for=\"s-recipients\">Destinatários (separados por vírgula)</label> "
      "<input id=\"s-recipients\" name=\"recipients\" type=\"text\" size=\"50\"></p>"
      "<p><label for=\"s-every\">Repetir</label> <select id=\"s-every\" name=\"every\">"
      "<option value=\"day\">todo dia</option><option value=\"week\">toda semana</option>"
      "<option value=\"month\">todo mês</option></select> "
      "<label for=\"s-at\">às</label> <input id=\"s-at\" name=\"at\" type=\"time\" value=\"08:00\"></p>"
      "<fieldset id=\"s-weekdays\" class=\"choices\" hidden><legend>Dias da semana</legend>" + weekdays + "</fieldset>"
      "<p id=\"s-day-line\" hidden><label for=\"s-day\">Dia do mês</label> <select id=\"s-day\" name=\"day\">" +
      days + "</select></p>"
      "<p><label><input type=\"checkbox\" name=\"skip_empty\"> Não enviar quando o relatório não "
      "imprimir nenhuma linha</label></p>"
      "<p id=\"form-error\" class=\"error\" role=\"alert\" hidden></p>"
      "<div class=\"actions\"><button type=\"submit\" id=\"save\">Criar agendamento</button>"
      "<button type=\"button\" id=\"new\" class=\"secondary\">Novo</button></div>"
      "</form></section>\n"
      "<script src=\"/static/schedules.js\"></script>";
  return PageFrame("Agendamentos", body);
}

const std::string& SchedulesJs() {
  static const std::string js = R"JS('use strict';
(function () {
  function $(id) { return document.getElementById(id); }
  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (cls) e.className = cls;
    return e;
  }
  function announce(text) { var a = $('announcer'); if (a) a.textContent = text; }
  function api(method, path, body) {
    var options = { method: method, headers: {} };
    if (body !== undefined) {
      options.headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body);
    }
    return fetch(path, options).then(function (res) {
      return res.text().then(function (text) {
        var data = null;
        try { data = text ? JSON.parse(text) : null; } catch (e) { data = null; }
        if (!res.ok) throw new Error((data && data.error) || ('erro ' + res.status));
        return data;
      });
    });
  }
  function showError(id, message) {
    var e = $(id);
    e.textContent = message || '';
    e.hidden = !message;
  }
  var dayNames = ['', 'seg', 'ter', 'qua', 'qui', 'sex', 'sáb', 'dom'];
  function whenText(s) {
    if (s.every === 'day') return 'todo dia às ' + s.at;
    if (s.every === 'week') return s.weekdays.map(function (d) { return dayNames[d]; }).join(', ') + ' às ' + s.at;
    return 'dia ' + (s.day === 'last' ? 'último' : s.day) + ' às ' + s.at;
  }
  // The report's title, as the form's list of reports shows it.
  function titleOf(s) {
    var options = $('s-report').options;
    for (var i = 0; i < options.length; ++i) {
      if (options[i].value === s.report) return options[i].textContent;
    }
    return s.report;
  }
  // "2026-12-14T08:00:00-03:00" (the agency's time) as "14/12/2026 08:00".
  function localText(iso) {
    var m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(iso || '');
    return m ? m[3] + '/' + m[2] + '/' + m[1] + ' ' + m[4] + ':' + m[5] : (iso || '—');
  }
  function lastFailed(s) {
    return s.last_run && s.deliveries.some(function (d) { return d.run === s.last_run && d.state === 'failed'; });
  }

  // "Reenviar" on a run's page.
  var resend = $('resend-form');
  if (resend) {
    resend.addEventListener('submit', function (event) {
      event.preventDefault();
      var to = $('resend-to').value.split(',').map(function (t) { return t.trim(); }).filter(Boolean);
      showError('resend-error', '');
      api('POST', '/api/runs/' + resend.dataset.run + '/deliver', { recipients: to }).then(function () {
        $('resend-status').textContent = 'Envio pedido para ' + to.join(', ') + '.';
      }).catch(function (e) { showError('resend-error', e.message); });
    });
  }

  var table = $('schedules');
  if (!table) return;
  var form = $('schedule-form');
  var body = table.tBodies[0];

  function showWhenFields() {
    $('s-weekdays').hidden = form.every.value !== 'week';
    $('s-day-line').hidden = form.every.value !== 'month';
  }
  form.every.addEventListener('change', showWhenFields);

  // ---- The report's own parameters ----
  var kinds = JSON.parse(form.dataset.kinds || '{}');
  var relative = [['', 'data fixa'], ['@hoje', 'hoje'], ['@ontem', 'ontem'], ['@inicio_mes', 'início do mês'],
    ['@fim_mes', 'fim do mês'], ['@inicio_mes_anterior', 'início do mês anterior'],
    ['@fim_mes_anterior', 'fim do mês anterior'], ['@inicio_semana_anterior', 'início da semana anterior'],
    ['@fim_semana_anterior', 'fim da semana anterior'], ['@inicio_ano', 'início do ano']];
  var controls = [];
  var fields = $('s-fields');
  function kindOf(name) { return (kinds[form.report.value] || {})[name] || ''; }
  function option(select, value, text, selected) {
    var o = el('option', text);
    o.value = value;
    o.selected = selected;
    select.appendChild(o);
  }
  function renderFields(params) {
    var given = {};
    params.forEach(function (p) { given[p[0]] = p[1]; });
    while (fields.firstChild) fields.removeChild(fields.firstChild);
    controls.forEach(function (c) {
      if (!c.enabled && given[c.name] === undefined) return;
      var row = el('div', undefined, 'row');
      var label = el('label', c.caption || c.name);
      label.htmlFor = 'p-' + c.name;
      row.appendChild(label);
      var cell = el('div', undefined, 'cell');
      var value = given[c.name];
      if (kindOf(c.name) === 'date') {
        var when = el('select');
        when.id = 'p-' + c.name;
        when.dataset.name = c.name;
        var isRelative = value !== undefined && value.charAt(0) === '@';
        relative.forEach(function (r) { option(when, r[0], r[1], isRelative ? r[0] === value : r[0] === ''); });
        var fixed = el('input');
        fixed.type = 'text';
        fixed.id = 'd-' + c.name;
        fixed.placeholder = 'dd/mm/aaaa';
        fixed.setAttribute('aria-label', (c.caption || c.name) + ': data fixa');
        fixed.value = isRelative ? '' : (value !== undefined ? value : c.text);
        fixed.hidden = isRelative;
        when.addEventListener('change', function () { fixed.hidden = when.value !== ''; });
        cell.appendChild(when);
        cell.appendChild(fixed);
      } else if (c.choices.length) {
        var select = el('select');
        select.id = 'p-' + c.name;
        var current = value !== undefined ? value : c.value;
        c.choices.forEach(function (choice) { option(select, choice.value, choice.text, choice.value === current); });
        cell.appendChild(select);
      } else {
        var input = el('input');
        input.type = 'text';
        input.id = 'p-' + c.name;
        input.value = value !== undefined ? value : c.text;
        if (c.lookup) input.placeholder = 'Nome ou código';
        cell.appendChild(input);
      }
      row.appendChild(cell);
      fields.appendChild(row);
    });
  }
  function loadFields(params) {
    var report = form.report.value;
    return api('GET', '/api/reports/' + encodeURIComponent(report) + '/form').then(function (answer) {
      if (form.report.value !== report) return;
      controls = answer.controls;
      renderFields(params || []);
    }).catch(function (e) { showError('form-error', e.message); });
  }
  // The parameters that differ from the report's defaults (and every one the
  // schedule already had), dates relative or fixed.
  function fieldParams() {
    var params = [];
    controls.forEach(function (c) {
      var field = $('p-' + c.name);
      if (!field) return;
      var value, initial;
      if (kindOf(c.name) === 'date') {
        var word = $('d-' + c.name).value.trim().toLowerCase();
        value = field.value || ({ hoje: '@hoje', ontem: '@ontem' })[word] || $('d-' + c.name).value.trim();
        initial = c.text;
      } else {
        value = field.value.trim();
        initial = c.choices.length ? c.value : c.text;
      }
      if (value !== initial) params.push([c.name, value]);
    });
    return params;
  }
  // Names typed in a list stand for their record's code, as in the report's page.
  function resolveNames(params) {
    var plain = params.filter(function (p) { return p[1].charAt(0) !== '@'; });
    return api('POST', '/api/reports/' + encodeURIComponent(form.report.value) + '/check', { params: plain })
      .then(function (answer) {
        var resolved = {};
        (answer.resolved || []).forEach(function (r) { resolved[r.name] = r.value; });
        return params.map(function (p) { return resolved[p[0]] !== undefined ? [p[0], resolved[p[0]]] : p; });
      }, function () { return params; });
  }
  form.report.addEventListener('change', function () { loadFields([]); });

  function clearForm() {
    form.reset();
    form.id.value = '';
    loadFields([]);
    $('form-title').textContent = 'Novo agendamento';
    $('save').textContent = 'Criar agendamento';
    showWhenFields();
    showError('form-error', '');
  }
  $('new').addEventListener('click', clearForm);

  function edit(s) {
    form.id.value = s.id;
    form.report.value = s.report;
    loadFields(s.params);
    Array.prototype.forEach.call(form.querySelectorAll('input[name=formats]'), function (box) {
      box.checked = s.formats.indexOf(box.value) >= 0;
    });
    form.recipients.value = s.recipients.join(', ');
    form.every.value = s.every;
    form.at.value = s.at;
    Array.prototype.forEach.call(form.querySelectorAll('input[name=weekdays]'), function (box) {
      box.checked = s.weekdays.indexOf(Number(box.value)) >= 0;
    });
    if (s.day !== null) form.day.value = String(s.day);
    form.skip_empty.checked = s.skip_empty;
    $('form-title').textContent = 'Editar agendamento';
    $('save').textContent = 'Salvar alterações';
    showWhenFields();
    form.report.focus();
  }

  function row(s) {
    var tr = el('tr');
    if (lastFailed(s)) tr.className = 'failed';
    tr.appendChild(el('td', titleOf(s)));
    tr.appendChild(el('td', whenText(s)));
    tr.appendChild(el('td', s.paused ? '—' : localText(s.next)));
    tr.appendChild(el('td', s.recipients.join(', ')));
    var state = s.paused ? 'Pausado' : 'Ativo';
    if (lastFailed(s)) state += ' — a última entrega falhou';
    var stateCell = el('td', state);
    if (lastFailed(s)) stateCell.className = 'error';
    tr.appendChild(stateCell);
    var actions = el('td');
    function action(label, aria, handler) {
      var b = el('button', label, 'secondary');
      b.type = 'button';
      b.setAttribute('aria-label', aria + ': ' + titleOf(s));
      b.addEventListener('click', handler);
      actions.appendChild(b);
    }
    action('Editar', 'Editar', function () { edit(s); });
    action(s.paused ? 'Retomar' : 'Pausar', s.paused ? 'Retomar' : 'Pausar', function () {
      api('PATCH', '/api/schedules/' + s.id, { paused: !s.paused }).then(load)
        .catch(function (e) { showError('list-error', e.message); });
    });
    action('Enviar agora', 'Enviar agora', function () {
      api('POST', '/api/schedules/' + s.id + '/run', {}).then(function (a) {
        followSend(s, a.run);
        load();
      }).catch(function (e) { showError('list-error', e.message); });
    });
    action('Excluir', 'Excluir', function () {
      if (!window.confirm('Excluir o agendamento de ' + titleOf(s) + '?')) return;
      api('DELETE', '/api/schedules/' + s.id).then(load)
        .catch(function (e) { showError('list-error', e.message); });
    });
    tr.appendChild(actions);
    return tr;
  }

  // "Enviar agora" as it happens: the run's progress as its stream tells
  // it, then each recipient's delivery as the schedule records it.
  var sending = null;
  var deliveryWords = { sent: 'enviado', link: 'enviado como link', retrying: 'nova tentativa em breve',
                        failed: 'falhou', skipped: 'não enviado: o relatório não imprimiu linhas' };
  var runWords = { queued: 'Na fila', running: 'Emitindo', done: 'Concluído', failed: 'Falhou',
                   cancelled: 'Cancelado' };
  function followSend(s, run) {
    if (sending) sending.stop();
    var panel = $('s-send'), state = $('s-send-state'), bar = $('s-send-progress'), list = $('s-send-deliveries');
    var events = null, timer = null, ended = false, started = Date.now();
    sending = { stop: function () { if (events) events.close(); if (timer) window.clearTimeout(timer); } };
    panel.hidden = false;
    $('s-send-title').textContent = 'Envio agora: ' + titleOf(s);
    $('s-send-run').href = '/runs/' + run;
    state.textContent = 'Emissão pedida; a entrega segue quando terminar.';
    bar.removeAttribute('value');
    while (list.firstChild) list.removeChild(list.firstChild);
    panel.scrollIntoView({ block: 'nearest' });
    function showProgress(p) {
      if (!p || !p.total) return;
      bar.max = p.total;
      bar.value = p.current;
      state.textContent = 'Emitindo (' + p.current + ' de ' + p.total + ')';
    }
    function deliveries() {
      api('GET', '/api/schedules/' + s.id).then(function (detail) {
        var mine = (detail.deliveries || []).filter(function (d) { return d.run === run; });
        while (list.firstChild) list.removeChild(list.firstChild);
        mine.forEach(function (d) {
          var text = d.recipient + ': ' + (deliveryWords[d.state] || d.state) + (d.detail ? ' (' + d.detail + ')' : '');
          list.appendChild(el('li', text, d.state === 'failed' ? 'error' : ''));
        });
        var open = mine.length < s.recipients.length ||
                   mine.some(function (d) { return d.state === 'retrying'; });
        if (!open) state.textContent = 'Concluído; entrega terminada.';
        if (open && Date.now() - started < 180000) timer = window.setTimeout(deliveries, 1000);
      }).catch(function (e) { state.textContent = e.message; });
    }
    function end(run) {
      if (ended) return;
      ended = true;
      if (events) { events.close(); events = null; }
      bar.max = 1;
      bar.value = 1;
      state.textContent = (runWords[run.state] || run.state) + (run.error ? ': ' + run.error : '') +
                          (run.state === 'done' ? '; entregando…' : '');
      deliveries();
    }
    // Without the stream (too many open), the run's state is asked for.
    function poll() {
      if (ended) return;
      api('GET', '/api/runs/' + run).then(function (r) {
        if (['done', 'failed', 'cancelled'].indexOf(r.state) >= 0) return end(r);
        showProgress(r.progress);
        timer = window.setTimeout(poll, 1000);
      }).catch(function (e) { state.textContent = e.message; });
    }
    events = new EventSource('/api/runs/' + run + '/events');
    events.addEventListener('progress', function (e) { showProgress(JSON.parse(e.data)); });
    events.addEventListener('end', function (e) { end(JSON.parse(e.data)); });
    events.onerror = function () { if (events) { events.close(); events = null; } poll(); };
  }

  function load() {
    return api('GET', '/api/schedules').then(function (list) {
      showError('list-error', '');
      while (body.firstChild) body.removeChild(body.firstChild);
      if (!list.length) {
        var tr = el('tr'); var td = el('td', 'Nenhum agendamento.'); td.colSpan = 6;
        tr.appendChild(td); body.appendChild(tr);
      }
      list.forEach(function (s) { body.appendChild(row(s)); });
    }).catch(function (e) { showError('list-error', e.message); });
  }

  form.addEventListener('submit', function (event) {
    event.preventDefault();
    var checked = function (name) {
      return Array.prototype.filter.call(form.querySelectorAll('input[name=' + name + ']'),
        function (b) { return b.checked; }).map(function (b) { return b.value; });
    };
    var data = {
      report: form.report.value, formats: checked('formats'),
      recipients: form.recipients.value.split(',').map(function (t) { return t.trim(); }).filter(Boolean),
      every: form.every.value, at: form.at.value, skip_empty: form.skip_empty.checked
    };
    if (data.every === 'week') data.weekdays = checked('weekdays').map(Number);
    if (data.every === 'month') data.day = form.day.value === 'last' ? 'last' : Number(form.day.value);
    var id = form.id.value;
    resolveNames(fieldParams()).then(function (params) {
      data.params = params;
      return api(id ? 'PATCH' : 'POST', id ? '/api/schedules/' + id : '/api/schedules', data);
    }).then(function () {
      announce(id ? 'Agendamento alterado.' : 'Agendamento criado.');
      clearForm();
      load();
    }).catch(function (e) { showError('form-error', e.message); });
  });

  // What a person's role may not do is not offered.
  api('GET', '/api/session').then(function (session) {
    if (session && session.role === 'atendente') {
      $('s-form-panel').hidden = true;
      $('s-not-yours').hidden = false;
    }
  }).catch(function () { /* open mode: everything is offered */ });
  showWhenFields();
  loadFields([]);
  load();
})();
)JS";
  return js;
}

}  // namespace reportserver
