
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
