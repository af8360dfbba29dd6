
'use strict';
(function () {
  const root = document.getElementById('report');
  if (!root) return;
  const report = root.dataset.report;
  const kinds = JSON.parse(root.dataset.kinds || '{}');
  const form = document.getElementById('form');
  const formError = document.getElementById('form-error');
  const runButton = document.getElementById('run');
  const cancelButton = document.getElementById('cancel');
  const printButton = document.getElementById('print');
  const runPanel = document.getElementById('run-panel');
  const runState = document.getElementById('run-state');
  const elapsed = document.getElementById('elapsed');
  const progress = document.getElementById('progress');
  const downloads = document.getElementById('downloads');
  const announcer = document.getElementById('announcer');
  const resultPanel = document.getElementById('document-panel');
  const resultTitle = document.getElementById('result-title');
  const staleNote = document.getElementById('stale');
  const documentFrame = document.getElementById('document');
  const printState = document.getElementById('print-state');
  const loadingNote = document.getElementById('document-loading');
  const loadingPdf = document.getElementById('loading-pdf');
  const favouriteButton = document.getElementById('save-favourite');
  const favouriteForm = document.getElementById('favourite-form');
  const favouriteName = document.getElementById('favourite-name');
  const favouriteError = document.getElementById('favourite-error');
  const favouriteList = document.getElementById('favourite-list');
  const noFavourites = document.getElementById('no-favourites');
  const favouritesTitle = document.getElementById('favourites-title');
  // Every change made on the form, in order: the server applies them to a
  // fresh form as the command line does, and answers with the form.
  let edits = [];
  let controls = [];
  let problems = {};
  const touched = {};
  const names = {};  // list -> code -> name, as the lists answered
  let currentRun = null;
  let poller = null;
  let runStarted = 0;
  let events = null;     // the run's progress stream
  let seen = null;       // the latest progress the stream brought
  let finished = null;   // the run whose end is shown

  function api(method, path, body) {
    const options = { method: method, headers: {}, credentials: 'same-origin' };
    if (body !== undefined) {
      options.headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body);
    }
    return fetch(path, options).then(function (response) {
      return response.json().then(function (data) { return { status: response.status, data: data }; },
                                  function () { return { status: response.status, data: {} }; });
    });
  }

  function announce(text) {
    announcer.textContent = '';
    window.setTimeout(function () { announcer.textContent = text; }, 50);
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

  function valueOf(name) {
    for (const control of controls) if (control.name === name) return control.value;
    return '';
  }

  function officeValue() {
    for (const control of controls) if (control.lookup === 'escritorios') return control.value;
    return '';
  }

  // Answers may come back out of order: only the latest is shown.
  // data-pending counts the answers still awaited.
  let asked = 0;
  let pending = 0;
  function settle(delta) {
    pending += delta;
    form.dataset.pending = String(pending);
  }

  function markStale() {
    if (!resultPanel.hidden && staleNote.hidden) {
      staleNote.hidden = false;
      resultPanel.classList.add('stale');
      announce('Os parâmetros mudaram: o resultado mostrado é da emissão anterior.');
    }
  }

  function edit(name, value) {
    const change = [name, value];
    edits.push(change);
    touched[name] = true;
    markStale();
    const before = {};
    controls.forEach(function (c) { before[c.name] = c; });
    const mine = ++asked;
    settle(1);
    return api('POST', '/api/reports/' + report + '/form', { edits: edits }).then(function (answer) {
      if (answer.status !== 200) {
        edits.splice(edits.indexOf(change), 1);
        showError(answer.data.error);
      } else {
        showError('');
      }
      if (mine === asked) {
        if (answer.status === 200) {
          announceReactions(before, answer.data.controls, name);
          renderForm(answer.data.controls);
          return check(false);
        }
        loadForm();
      }
    }).finally(function () { settle(-1); });
  }

  // What a person typed that the report does not take as it is: a name in a
  // look-up, a date word ("hoje", "ontem") or dd/mm in a date field. The
  // check says what it stands for; that value is the edit. Anything the
  // check cannot resolve goes as typed, and its check says why.
  function needsResolving(control, text) {
    const typed = text.trim();
    if (!typed) return false;
    if (control.lookup && control.choices.length === 0) return !/^[\d\s;,-]*$/.test(typed);
    if ((kinds[control.name] || {}).kind === 'date') return !/^\d{2}\/\d{2}\/\d{4}$/.test(typed);
    return false;
  }

  function commit(control, text) {
    if (!needsResolving(control, text)) return edit(control.name, text);
    settle(1);
    const params = edits.concat([[control.name, text]]);
    return api('POST', '/api/reports/' + report + '/check', { params: params }).then(function (answer) {
      const found = answer.status === 200 &&
        (answer.data.resolved || []).find(function (r) { return r.name === control.name; });
      if (!found) return edit(control.name, text);
      if (control.lookup) {
        const known = names[control.lookup] = names[control.lookup] || {};
        known[found.value] = found.text;
      }
      announce((control.caption || control.name) + ': ' + found.text + '.');
      return edit(control.name, found.value);
    }).finally(function () { settle(-1); });
  }

  // Fields that a change closed or emptied are said aloud.
  function announceReactions(before, after, changed) {
    const said = [];
    after.forEach(function (c) {
      const old = before[c.name];
      if (!old || c.name === changed) return;
      const caption = c.caption || c.name;
      if (old.enabled && !c.enabled) said.push(caption + ' fechado');
      else if (!old.enabled && c.enabled) said.push(caption + ' aberto');
      if (old.text && !c.text) said.push(caption + ' esvaziado');
    });
    if (said.length) announce(said.join('; ') + '.');
  }

  // ---- Type-ahead lists (combobox with a listbox popup) ----

  function isSelection(name) { return (kinds[name] || {}).kind === 'selection'; }

  // The item being typed: the text after the last separator of a selection.
  function currentTerm(name, text) {
    if (!isSelection(name)) return text.trim();
    const parts = text.split(/[;,]/);
    return parts[parts.length - 1].trim();
  }

  // The name a look-up of one code shows in its field for the code it
  // holds, or '' when that name is not known (yet).
  function shownName(control) {
    if (isSelection(control.name)) return '';
    const name = (names[control.lookup] || {})[control.value.trim()];
    return name ? name : '';
  }

  function namesLine(control) {
    const input = document.getElementById('f-' + control.name);
    const name = shownName(control);
    if (input && name && document.activeElement !== input && input.value === control.text) input.value = name;
    const line = document.getElementById('n-' + control.name);
    if (!line) return;
    const known = names[control.lookup] || {};
    const parts = [];
    control.value.split(/[;,]/).forEach(function (item) {
      const code = item.trim();
      if (!code) return;
      if (known[code] === null) parts.push(code + ' (não encontrado)');
      else if (known[code] !== undefined) parts.push(code + ' – ' + known[code]);
      else if (/^\d+$/.test(code)) parts.push(code);
      else parts.push(code);
    });
    line.textContent = parts.join('; ');
    line.hidden = parts.length === 0;
  }

  // Names of typed codes not yet seen in a list, asked one by one (a few).
  function resolveNames(control) {
    const known = names[control.lookup] = names[control.lookup] || {};
    const missing = control.value.split(/[;,]/).map(function (s) { return s.trim(); })
      .filter(function (code) { return /^\d+$/.test(code) && known[code] === undefined; }).slice(0, 8);
    missing.forEach(function (code) {
      fetchList(control.lookup, code).then(function (entries) {
        entries.forEach(function (e) { known[e.value] = e.text; });
        if (known[code] === undefined) known[code] = null;
        const now = controls.find(function (c) { return c.name === control.name; });
        if (now) namesLine(now);
      });
    });
  }

  function fetchList(list, term) {
    let path = '/api/lookups/' + encodeURIComponent(list) + '?q=' + encodeURIComponent(term);
    const office = officeValue();
    if (office && /^\d+$/.test(office.trim())) path += '&escritorio=' + encodeURIComponent(office.trim());
    return api('GET', path).then(function (answer) { return answer.status === 200 ? answer.data : []; });
  }

  function combobox(control) {
    const id = 'f-' + control.name;
    const box = document.createElement('div');
    box.className = 'combo';
    const input = document.createElement('input');
    input.type = 'text';
    input.id = id;
    input.value = shownName(control) || control.text;
    input.placeholder = isSelection(control.name) ? 'Nome ou código; vários separados por ;' : 'Nome ou código';
    input.setAttribute('role', 'combobox');
    input.setAttribute('aria-autocomplete', 'list');
    input.setAttribute('aria-expanded', 'false');
    input.setAttribute('aria-controls', 'l-' + control.name);
    const list = document.createElement('ul');
    list.id = 'l-' + control.name;
    list.setAttribute('role', 'listbox');
    list.setAttribute('aria-label', control.caption || control.name);
    if (isSelection(control.name)) list.setAttribute('aria-multiselectable', 'true');
    list.className = 'options';
    list.hidden = true;
    box.appendChild(input);
    box.appendChild(list);
    let entries = [];
    let active = -1;
    let timer = null;
    let typed = 0;

    function close() {
      list.hidden = true;
      input.setAttribute('aria-expanded', 'false');
      input.removeAttribute('aria-activedescendant');
      active = -1;
    }

    function show() {
      list.textContent = '';
      const picked = input.value.split(/[;,]/).map(function (s) { return s.trim(); });
      entries.forEach(function (entry, index) {
        const option = document.createElement('li');
        option.id = 'o-' + control.name + '-' + index;
        option.setAttribute('role', 'option');
        option.setAttribute('aria-selected', String(index === active || picked.indexOf(entry.value) >= 0));
        option.className = index === active ? 'active' : '';
        const code = document.createElement('span');
        code.className = 'code';
        code.textContent = entry.value;
        option.appendChild(code);
        option.appendChild(document.createTextNode(' ' + entry.text));
        option.addEventListener('mousedown', function (event) {
          event.preventDefault();
          pick(index);
        });
        list.appendChild(option);
      });
      if (entries.length === 0) {
        const none = document.createElement('li');
        none.className = 'none';
        none.textContent = 'Nada encontrado';
        list.appendChild(none);
      }
      list.hidden = false;
      input.setAttribute('aria-expanded', 'true');
      if (active >= 0) {
        input.setAttribute('aria-activedescendant', 'o-' + control.name + '-' + active);
        const chosen = document.getElementById('o-' + control.name + '-' + active);
        if (chosen && chosen.scrollIntoView) chosen.scrollIntoView({ block: 'nearest' });
      } else {
        input.removeAttribute('aria-activedescendant');
      }
    }

    function search() {
      const mine = ++typed;
      const term = currentTerm(control.name, input.value);
      fetchList(control.lookup, term).then(function (found) {
        if (mine !== typed || document.activeElement !== input) return;
        entries = found;
        list.dataset.term = term;  // what the options shown were found for
        const known = names[control.lookup] = names[control.lookup] || {};
        found.forEach(function (e) { known[e.value] = e.text; });
        active = -1;
        show();
        announce(found.length === 0 ? 'Nada encontrado' :
                 found.length + (found.length === 1 ? ' opção' : ' opções') + ' na lista');
      });
    }

    function pick(index) {
      const entry = entries[index];
      if (!entry) return;
      let text = entry.value;
      if (isSelection(control.name)) {
        const parts = input.value.split(/[;,]/).map(function (s) { return s.trim(); });
        parts.pop();
        const kept = parts.filter(function (s) { return s && s !== entry.value; });
        kept.push(entry.value);
        text = kept.join('; ');
      }
      input.value = text;
      close();
      announce(entry.text + ' escolhido.');
      edit(control.name, text);
    }

    input.addEventListener('input', function () {
      window.clearTimeout(timer);
      if (input.value.trim() === '') {
        // An emptied field asks for nothing: the list stays closed (and a
        // search still under way is dropped) rather than opening over the
        // form with every entry; the arrow keys still open it.
        ++typed;
        close();
        return;
      }
      timer = window.setTimeout(search, 150);
    });
    input.addEventListener('keydown', function (event) {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        if (list.hidden) { search(); return; }
        if (entries.length === 0) return;
        const step = event.key === 'ArrowDown' ? 1 : -1;
        active = (active + step + entries.length) % entries.length;
        show();
      } else if (event.key === 'Enter' && !list.hidden && active >= 0) {
        event.preventDefault();
        event.stopPropagation();
        pick(active);
      } else if (event.key === 'Escape' && !list.hidden) {
        event.preventDefault();
        event.stopPropagation();
        close();
      }
    });
    input.addEventListener('blur', function () { close(); });
    input.addEventListener('change', function () {
      if (shownName(control) && input.value === shownName(control)) return;  // the name of the code held
      commit(control, input.value);
    });
    return box;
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
    if (control.lookup) return combobox(control);
    const input = document.createElement('input');
    input.type = 'text';
    input.id = id;
    input.value = control.text;
    input.addEventListener('change', function () { commit(control, input.value); });
    if ((kinds[control.name] || {}).kind === 'date') {
      input.placeholder = 'dd/mm/aaaa, hoje, ontem';
      input.inputMode = 'numeric';
      const picker = document.createElement('input');
      picker.type = 'date';
      picker.title = 'Escolher a data';
      picker.setAttribute('aria-label', 'Escolher ' + (control.caption || control.name));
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
      return box;
    }
    if ((kinds[control.name] || {}).kind === 'number') input.inputMode = 'decimal';
    return input;
  }

  function renderForm(list) {
    const previous = {};
    controls.forEach(function (c) { previous[c.name] = c.text; });
    controls = list;
    const focused = document.activeElement && document.activeElement.id;
    // What is being typed in the focused field survives the new form, unless
    // the answer changed that field.
    const typing = focused && document.activeElement.tagName === 'INPUT' ? document.activeElement.value : null;
    form.textContent = '';
    list.forEach(function (control) {
      const row = document.createElement('div');
      row.className = 'row';
      const label = document.createElement('label');
      label.htmlFor = 'f-' + control.name;
      label.textContent = control.caption || control.name;
      const element = field(control);
      const input = element.id === 'f-' + control.name ? element : element.querySelector('#f-' + control.name);
      input.disabled = !control.enabled;
      input.name = control.name;
      row.appendChild(label);
      const cell = document.createElement('div');
      cell.className = 'cell';
      cell.appendChild(element);
      // A list of a few choices shows its names itself; a look-up names its codes below.
      if (control.lookup && control.choices.length === 0) {
        const line = document.createElement('p');
        line.className = 'names';
        line.id = 'n-' + control.name;
        line.hidden = true;
        cell.appendChild(line);
      }
      const message = document.createElement('p');
      message.className = 'field-error';
      message.id = 'e-' + control.name;
      message.hidden = true;
      cell.appendChild(message);
      row.appendChild(cell);
      form.appendChild(row);
      if (control.lookup && control.choices.length === 0) { namesLine(control); resolveNames(control); }
    });
    showProblems(false);
    if (focused) {
      const again = document.getElementById(focused);
      if (again && !again.disabled) {
        const control = list.find(function (c) { return 'f-' + c.name === focused; });
        if (typing !== null && control && previous[control.name] === control.text) again.value = typing;
        again.focus();
      }
    }
  }

  // ---- Checks beside the fields ----

  function showProblems(all) {
    controls.forEach(function (control) {
      const input = document.getElementById('f-' + control.name);
      const message = document.getElementById('e-' + control.name);
      if (!input || !message) return;
      const text = problems[control.name];
      const shown = text && (all || touched[control.name]);
      message.textContent = shown ? text : '';
      message.hidden = !shown;
      const described = [];
      if (control.lookup && control.choices.length === 0) described.push('n-' + control.name);
      if (shown) {
        input.setAttribute('aria-invalid', 'true');
        described.push('e-' + control.name);
      } else {
        input.removeAttribute('aria-invalid');
      }
      if (described.length) input.setAttribute('aria-describedby', described.join(' '));
      else input.removeAttribute('aria-describedby');
    });
  }

  // Asks what would stop the run; resolves to the number of problems.
  function check(all) {
    settle(1);
    return api('POST', '/api/reports/' + report + '/check', { params: edits }).then(function (answer) {
      if (answer.status !== 200) {
        showError(answer.data.error);
        return all ? 1 : 0;
      }
      problems = {};
      answer.data.problems.forEach(function (p) { problems[p.name] = p.message; });
      if (all) controls.forEach(function (c) { touched[c.name] = true; });
      showProblems(all);
      return answer.data.problems.length;
    }).finally(function () { settle(-1); });
  }

  function focusFirstProblem() {
    for (const control of controls) {
      if (problems[control.name]) {
        const input = document.getElementById('f-' + control.name);
        if (input) { input.focus(); return; }
      }
    }
  }

  function loadForm() {
    const mine = ++asked;
    settle(1);
    return api('POST', '/api/reports/' + report + '/form', { edits: edits }).then(function (answer) {
      if (mine !== asked) return;
      if (answer.status === 200) renderForm(answer.data.controls);
      else if (edits.length) { edits = []; return loadForm(); }
      else showError(answer.data.error);
    }).finally(function () { settle(-1); });
  }

  // ---- The run ----

  function seconds(until) {
    if (!runStarted) return '';
    const s = Math.max(0, Math.round(((until || Date.now()) - runStarted) / 1000));
    return s < 60 ? s + ' s' : Math.floor(s / 60) + ' min ' + (s % 60) + ' s';
  }

  function describe(state) {
    if (state.state === 'queued') {
      return state.position ? 'Na fila (posição ' + state.position + ')' : 'Na fila';
    }
    if (state.state === 'running') {
      if (!state.progress || state.progress.total <= 0) return 'Consultando o banco de dados…';
      return 'Emitindo (' + state.progress.current + ' de ' + state.progress.total + ')';
    }
    if (state.state === 'done') return 'Concluído';
    if (state.state === 'failed') return 'Falhou';
    if (state.state === 'cancelled') return 'Cancelado';
    return state.state;
  }

  let lastDescribed = '';
  function showState(state) {
    // Counted from the server's start time, else from when the page saw it running.
    if (!runStarted && (state.started || state.state === 'running')) {
      runStarted = Date.parse(state.started || '') || Date.now();
    }
    const text = describe(state);
    runState.textContent = text;
    elapsed.textContent = runStarted ? 'Tempo: ' + seconds(Date.parse(state.ended || '')) : '';
    runPanel.dataset.state = state.state;
    const coarse = text.replace(/\s*\(.*\)$/, '');
    if (coarse !== lastDescribed) { lastDescribed = coarse; announce(text); }
    const total = state.progress ? state.progress.total : 0;
    if (state.state === 'done') {
      progress.max = 1;
      progress.value = 1;
    } else if (total > 0) {
      progress.max = total;
      progress.value = state.progress.current;
    } else if (state.state === 'queued' || state.state === 'running') {
      progress.removeAttribute('value');  // moving, with no count yet
    } else {
      progress.max = 1;
      progress.value = 0;  // stopped
    }
  }

  // A run that ends while the person looks at another tab says so in this
  // tab's title, and in a notification when they allowed them.
  const pageTitle = document.title;
  function tellEndElsewhere(state) {
    if (!document.hidden) return;
    const word = { done: 'Concluído', failed: 'Falhou', cancelled: 'Cancelado' }[state.state] || state.state;
    document.title = word + ' — ' + pageTitle;
    if (window.Notification && Notification.permission === 'granted') {
      try { new Notification(word + ': ' + (state.title || report)); } catch (e) { /* not offered here */ }
    }
  }
  document.addEventListener('visibilitychange', function () {
    if (!document.hidden) document.title = pageTitle;
  });

  function finish(state) {
    if (poller) { window.clearInterval(poller); poller = null; }
    if (events) { events.close(); events = null; }
    if (finished === state.id) return;
    finished = state.id;
    if (runStarted) tellEndElsewhere(state);
    showState(state);
    runButton.disabled = false;
    cancelButton.disabled = true;
    if (state.state === 'done') {
      const base = '/api/runs/' + state.id + '/output.';
      downloads.textContent = 'Baixar: ';
      [['pdf', 'PDF'], ['xlsx', 'Planilha (XLSX)'], ['csv', 'CSV'], ['txt', 'Texto']].forEach(function (kind) {
        const link = document.createElement('a');
        link.href = base + kind[0];
        link.textContent = kind[1];
        link.setAttribute('download', '');
        downloads.appendChild(link);
      });
      downloads.hidden = false;
      printButton.hidden = false;
      printButton.dataset.href = base + 'html?print=1';
      showDocument(base);
      staleNote.hidden = true;
      resultPanel.classList.remove('stale');
      resultPanel.hidden = false;
      resultPanel.scrollIntoView({ block: 'start' });
      resultTitle.focus({ preventScroll: true });
    } else {
      printButton.hidden = true;
      if (state.state === 'failed') showError(state.error);
      runState.focus();
    }
  }

  // The html document in its frame; while it comes (a large one is made
  // first) the page says so and offers the pdf.
  let loadingTimer = null;
  function showDocument(base) {
    loadingPdf.href = base + 'pdf';
    loadingNote.hidden = true;
    if (loadingTimer) window.clearTimeout(loadingTimer);
    loadingTimer = window.setTimeout(function () { loadingNote.hidden = false; }, 700);
    documentFrame.src = base + 'html';
  }
  documentFrame.addEventListener('load', function () {
    if (loadingTimer) { window.clearTimeout(loadingTimer); loadingTimer = null; }
    loadingNote.hidden = true;
  });

  // Prints in place: the document in a frame of its own, out of sight, and
  // that frame's print() once it has come.
  let printFrame = null;
  function printDocument() {
    if (printFrame) printFrame.remove();
    printFrame = document.createElement('iframe');
    printFrame.className = 'print-frame';
    printFrame.setAttribute('aria-hidden', 'true');
    printFrame.tabIndex = -1;
    printState.textContent = 'Preparando a impressão…';
    printButton.disabled = true;
    printFrame.addEventListener('load', function () {
      printButton.disabled = false;
      printState.textContent = '';
      try {
        printFrame.contentWindow.focus();
        printFrame.contentWindow.print();
      } catch (e) {
        printState.textContent = 'Não foi possível imprimir daqui: baixe o PDF e imprima-o.';
      }
    });
    printFrame.src = printButton.dataset.href;
    document.body.appendChild(printFrame);
  }

  function follow(id) {
    currentRun = id;
    runStarted = 0;
    lastDescribed = '';
    runPanel.hidden = false;
    cancelButton.disabled = false;
    printButton.hidden = true;
    downloads.hidden = true;
    resultPanel.hidden = true;
    runButton.disabled = true;
    const url = new URL(window.location.href);
    url.searchParams.set('run', id);
    window.history.replaceState(null, '', url.toString());
    function poll() {
      api('GET', '/api/runs/' + id).then(function (answer) {
        // An answer that left the server before the run's end may arrive
        // after it: it must not bring back the running state.
        if (currentRun !== id || finished === id) return;
        if (answer.status !== 200) {
          if (poller) { window.clearInterval(poller); poller = null; }
          runButton.disabled = false;
          cancelButton.disabled = true;
          runState.textContent = answer.data.error || 'Emissão não encontrada';
          return;
        }
        const state = answer.data;
        if (['done', 'failed', 'cancelled'].indexOf(state.state) >= 0) return finish(state);
        if (seen && (!state.progress || state.progress.current < seen.current)) state.progress = seen;
        showState(state);
      });
    }
    // Every progress call comes through the stream as it happens; the state
    // is asked for besides, to see the run leave the queue and end.
    seen = null;
    if (events) events.close();
    events = new EventSource('/api/runs/' + id + '/events');
    events.addEventListener('progress', function (event) {
      seen = JSON.parse(event.data);
      showState({ state: 'running', progress: seen });
    });
    events.addEventListener('end', function (event) { finish(JSON.parse(event.data)); });
    events.onerror = function () { if (events) { events.close(); events = null; } };
    if (poller) window.clearInterval(poller);
    poller = window.setInterval(poll, 1000);
    poll();
  }

  function startRun() {
    if (runButton.disabled) return;
    showError('');
    runButton.disabled = true;
    check(true).then(function (count) {
      if (count > 0) {
        runButton.disabled = false;
        announce(count === 1 ? 'Corrija o campo indicado.' : 'Corrija os ' + count + ' campos indicados.');
        focusFirstProblem();
        return;
      }
      return api('POST', '/api/reports/' + report + '/runs', { params: edits }).then(function (answer) {
        if (answer.status !== 202) {
          runButton.disabled = false;
          showError(answer.data.error);
          return;
        }
        runState.textContent = 'Na fila';
        progress.removeAttribute('value');
        follow(answer.data.id);
        runState.focus();
      });
    });
  }

  runButton.addEventListener('click', startRun);
  // The first run a person starts asks, once, whether the browser may tell
  // them when a run ends while they look elsewhere; the click is the gesture
  // browsers want before they ask.
  runButton.addEventListener('click', function () {
    if (window.Notification && Notification.permission === 'default') {
      try { Notification.requestPermission(); } catch (e) { /* an older browser without it */ }
    }
  });
  cancelButton.addEventListener('click', function () {
    if (currentRun) api('DELETE', '/api/runs/' + currentRun).then(function (answer) { finish(answer.data); });
  });
  printButton.addEventListener('click', printDocument);
  document.getElementById('reset').addEventListener('click', function () {
    edits = [];
    problems = {};
    showError('');
    loadForm().then(function () { announce('Valores iniciais restaurados.'); });
  });
  form.addEventListener('submit', function (event) { event.preventDefault(); });
  // Enter in a field runs the report, once the field's change is sent.
  form.addEventListener('keydown', function (event) {
    if (event.key !== 'Enter' || event.target.tagName !== 'INPUT') return;
    event.preventDefault();
    const input = event.target;
    const control = controls.find(function (c) { return 'f-' + c.name === input.id; });
    const unchanged = !control || input.value === control.text ||
                      (shownName(control) && input.value === shownName(control));
    const waiting = unchanged ? Promise.resolve() : commit(control, input.value);
    waiting.then(startRun);
  });

  // ---- Favourites ----

  let favourites = [];

  function showFavourites() {
    favouriteList.textContent = '';
    favourites.forEach(function (favourite) {
      const item = document.createElement('li');
      const name = document.createElement('span');
      name.className = 'favourite-name';
      name.textContent = favourite.name;
      item.appendChild(name);
      // The buttons' names say which favourite they act on.
      [['Emitir', '', runFavourite], ['Excluir', 'secondary', deleteFavourite]].forEach(function (action) {
        const button = document.createElement('button');
        button.type = 'button';
        button.className = action[1];
        button.dataset.favourite = favourite.id;
        button.appendChild(document.createTextNode(action[0]));
        const which = document.createElement('span');
        which.className = 'visually-hidden';
        which.textContent = ' o favorito ' + favourite.name;
        button.appendChild(which);
        button.addEventListener('click', function () { action[2](favourite); });
        item.appendChild(button);
      });
      favouriteList.appendChild(item);
    });
    favouriteList.hidden = favourites.length === 0;
    noFavourites.hidden = favourites.length > 0;
  }

  function loadFavourites() {
    return api('GET', '/api/favourites?report=' + encodeURIComponent(report)).then(function (answer) {
      if (answer.status === 200) { favourites = answer.data; showFavourites(); }
      return favourites;
    });
  }

  function openFavouriteForm(open) {
    favouriteForm.hidden = !open;
    favouriteButton.setAttribute('aria-expanded', String(open));
    favouriteError.hidden = true;
    favouriteError.textContent = '';
    favouriteName.removeAttribute('aria-invalid');
    favouriteName.setAttribute('aria-describedby', 'favourite-hint');
    if (open) favouriteName.focus(); else favouriteButton.focus();
  }

  function favouriteProblem(message) {
    favouriteError.textContent = message;
    favouriteError.hidden = false;
    favouriteName.setAttribute('aria-invalid', 'true');
    favouriteName.setAttribute('aria-describedby', 'favourite-error favourite-hint');
    favouriteName.focus();
  }

  function saveFavourite() {
    const name = favouriteName.value.trim();
    if (!name) return favouriteProblem('Dê um nome ao favorito.');
    settle(1);
    api('POST', '/api/favourites', { report: report, name: name, params: edits }).then(function (answer) {
      if (answer.status !== 201) return favouriteProblem(answer.data.error || 'Não foi possível salvar.');
      favouriteName.value = '';
      openFavouriteForm(false);
      return loadFavourites().then(function () { announce('Favorito ' + answer.data.name + ' salvo.'); });
    }).finally(function () { settle(-1); });
  }

  // The favourite's parameters on a fresh form, then the run as the button
  // makes it. A favourite the form no longer takes is said, never run.
  function runFavourite(favourite) {
    if (runButton.disabled) return;
    const mine = ++asked;
    settle(1);
    return api('POST', '/api/reports/' + report + '/form', { edits: favourite.params }).then(function (answer) {
      if (mine !== asked) return;
      if (answer.status !== 200) {
        showError('O favorito ' + favourite.name + ' não se aplica ao formulário: ' + (answer.data.error || ''));
        return;
      }
      edits = favourite.params.slice();
      problems = {};
      Object.keys(touched).forEach(function (name) { delete touched[name]; });
      showError('');
      renderForm(answer.data.controls);
      announce('Favorito ' + favourite.name + ' aplicado.');
      startRun();
    }).finally(function () { settle(-1); });
  }

  function deleteFavourite(favourite) {
    api('DELETE', '/api/favourites/' + favourite.id).then(function (answer) {
      if (answer.status !== 200 && answer.status !== 404) {
        showError(answer.data.error || 'Não foi possível excluir o favorito.');
        return;
      }
      return loadFavourites().then(function () {
        favouritesTitle.focus();
        announce('Favorito ' + favourite.name + ' excluído.');
      });
    });
  }

  favouriteButton.addEventListener('click', function () { openFavouriteForm(favouriteForm.hidden); });
  document.getElementById('favourite-save').addEventListener('click', saveFavourite);
  document.getElementById('favourite-cancel').addEventListener('click', function () { openFavouriteForm(false); });
  favouriteName.addEventListener('keydown', function (event) {
    if (event.key === 'Enter') { event.preventDefault(); saveFavourite(); }
    else if (event.key === 'Escape') { event.preventDefault(); openFavouriteForm(false); }
  });

  // ---- Start: the form the address or the person's latest run calls for ----

  function isEdits(list) {
    return Array.isArray(list) && list.every(function (pair) {
      return Array.isArray(pair) && pair.length === 2 && typeof pair[0] === 'string' && typeof pair[1] === 'string';
    });
  }

  // The parameters to start from: those of the run the address follows, else
  // of the person's latest run of this report, else none (the defaults).
  function startingEdits(run) {
    const own = run ? api('GET', '/api/runs/' + run).then(function (answer) {
      return answer.status === 200 && answer.data.report === report ? answer.data.params : null;
    }) : Promise.resolve(null);
    return own.then(function (params) {
      if (params) return params;
      return api('GET', '/api/reports/' + report + '/last-params').then(function (answer) {
        return answer.status === 200 ? answer.data.params : [];
      });
    }).then(function (params) { return isEdits(params) ? params : []; }, function () { return []; });
  }

  // Earlier versions kept the parameters in the browser, for whoever used it
  // next: they go.
  try {
    Object.keys(window.localStorage).forEach(function (key) {
      if (key.indexOf('parametros:') === 0) window.localStorage.removeItem(key);
    });
  } catch (e) { /* storage unavailable */ }

  const address = new URL(window.location.href);
  const run = address.searchParams.get('run');
  const chosen = address.searchParams.get('favorito');
  if (chosen !== null) {
    // Run once: a reload follows the run, not the favourite again.
    address.searchParams.delete('favorito');
    window.history.replaceState(null, '', address.toString());
  }
  settle(1);
  const started = startingEdits(run && /^[0-9a-f]+$/.test(run) ? run : null).then(function (params) {
    edits = params;
    return loadForm();
  }).finally(function () { settle(-1); });
  Promise.all([loadFavourites(), started]).then(function (done) {
    if (chosen === null) return;
    const favourite = done[0].find(function (f) { return f.id === chosen; });
    if (favourite) runFavourite(favourite);
    else showError('Favorito não encontrado.');
  });
  if (run && /^[0-9a-f]+$/.test(run) && chosen === null) follow(run);
})();
