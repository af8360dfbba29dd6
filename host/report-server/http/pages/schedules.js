'use strict';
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
