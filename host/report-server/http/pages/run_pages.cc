/*
 * Turns the API's run state objects into the HTML of "Meus relatórios" and of one run's page, plus
 * the time, duration and size texts those pages show. Fields are read from the JSON defensively:
 * `TextOr` and `Ms` turn missing or mistyped values into empty text or no time, so a partial run
 * object still renders. Each helper returns either plain text, which its caller escapes, or
 * finished HTML (`ShownList`, `DocumentLinks`, `Filters`, `Pager`), which is inserted as is.
 * `RunsView` carries the filters as typed, so `Filters` and `Pager` can echo them back and keep
 * them across pages.
 */
#include "host/report-server/http/pages/run_pages.h"

#include <cstdint>
#include <optional>

#include <httplib.h>

#include "host/report-server/http/pages/pages.h"
#include "host/report-server/scheduler/zone_time.h"
#include "host/report-server/store/times.h"

namespace reportserver {

namespace {

// Any non-string, including null or a missing key, yields `fallback`, so callers never see a JSON
// type error.
std::string TextOr(const nlohmann::json& value, const std::string& fallback = "") {
  return value.is_string() ? value.get<std::string>() : fallback;
}

// Milliseconds of an ISO time string; anything that is not a string gives no time.
std::optional<int64_t> Ms(const nlohmann::json& at) {
  return at.is_string() ? store::ParseIsoTime(at.get<std::string>()) : std::nullopt;
}

// The run's parameters as "Caption: text" items; its raw parameters when it
// has none shown (a run queued before they were kept).
std::string ShownList(const nlohmann::json& run) {
  // `value` with a default gives an empty array when the run has no "shown" key at all.
  const nlohmann::json shown = run.value("shown", nlohmann::json::array());
  std::string items;
  if (shown.is_array() && !shown.empty()) {
    for (const auto& entry : shown) {
      items += "<li><span class=\"caption\">" + EscapeHtml(TextOr(entry["caption"])) + ":</span> " +
               EscapeHtml(TextOr(entry["text"])) + "</li>";
    }
  } else {
    // Fallback form: "params" as [name, value] pairs; any element that is not a two-item array is
    // skipped.
    for (const auto& pair : run.value("params", nlohmann::json::array())) {
      if (!pair.is_array() || pair.size() != 2) continue;
      // Name and value are joined before escaping, so the "=" itself is never escaped.
      items += "<li>" + EscapeHtml(TextOr(pair[0]) + "=" + TextOr(pair[1])) + "</li>";
    }
  }
  // Both branches can leave `items` empty, for example when every pair was malformed; the run then
  // reads "Sem parâmetros".
  return items.empty() ? "<span class=\"muted\">Sem parâmetros</span>"
                       : "<ul class=\"shown\">" + items + "</ul>";
}

std::string TitleOf(const nlohmann::json& run) {
  // The report's title when the run has one, else its report name, else empty.
  return TextOr(run["title"], TextOr(run["report"]));
}

// The run's state as a person reads it; a queued run with its place.
std::string StateText(const nlohmann::json& run) {
  const std::string state = TextOr(run["state"]);
  if (state == "queued") {
    // The queue position is shown only when it is an integer; any other value drops the "(posição
    // N)" part.
    const nlohmann::json position = run.value("position", nlohmann::json());
    return position.is_number_integer() ? "Na fila (posição " + std::to_string(position.get<long long>()) + ")"
                                        : "Na fila";
  }
  if (state == "running") return "Em execução";
  if (state == "done") return "Concluído";
  if (state == "failed") return "Falhou";
  if (state == "cancelled") return "Cancelado";
  // An unknown state is shown as the raw word; callers escape it.
  return state;
}

std::string DocumentLinks(const nlohmann::json& run) {
  // Documents exist only for a finished run; any other state gets no links.
  if (TextOr(run["state"]) != "done") return "";
  const std::string title = TitleOf(run);
  const nlohmann::json sizes = run.value("sizes", nlohmann::json::object());
  std::string links;
  // All six formats are always linked, whether or not a size is known for them.
  for (const char* extension : {"pdf", "html", "xlsx", "csv", "txt", "jsonl"}) {
    links += "<span class=\"document-link\"><a href=\"/api/runs/" + EscapeHtml(TextOr(run["id"])) + "/output." +
             extension + "\" aria-label=\"" + EscapeHtml(title) + " em " + extension + "\">" + extension + "</a>";
    // A size is appended only when "sizes" has an unsigned integer under that extension; a
    // missing, negative or text size just leaves it out.
    if (sizes.is_object() && sizes.contains(extension) && sizes[extension].is_number_unsigned()) {
      links += " <span class=\"muted\">(" + SizeText(sizes[extension].get<uint64_t>()) + ")</span>";
    }
    links += "</span> ";
  }
  return links;
}

// The filter values in a link's query string, for page `page`.
std::string QueryOf(const RunsView& view, int64_t page) {
  // Only non-empty filters go into the link, so an unfiltered first page links to bare "/runs".
  httplib::Params params;
  if (!view.report.empty()) params.emplace("relatorio", view.report);
  if (!view.user.empty()) params.emplace("pessoa", view.user);
  if (!view.from.empty()) params.emplace("de", view.from);
  if (!view.until.empty()) params.emplace("ate", view.until);
  // Page 1 is the default and is left out of the query.
  if (page > 1) params.emplace("pagina", std::to_string(page));
  // The encoded query is HTML-escaped as well, because it lands inside an href attribute where "&"
  // must become "&amp;".
  return params.empty() ? "" : "?" + EscapeHtml(httplib::detail::params_to_query_str(params));
}

std::string Filters(const RunsView& view) {
  std::string html = "<form method=\"get\" action=\"/runs\" class=\"panel filters\"><p><label for=\"relatorio\">"
                     "Relatório</label> <select id=\"relatorio\" name=\"relatorio\"><option value=\"\">Todos</option>";
  // The current report filter is preselected by exact name match, so the form shows what was
  // asked.
  for (const auto& [name, title] : view.reports) {
    html += "<option value=\"" + EscapeHtml(name) + "\"" + (name == view.report ? " selected" : "") + ">" +
            EscapeHtml(title) + "</option>";
  }
  html += "</select></p>";
  // The person field appears only for callers who may see other people's runs.
  if (view.person_filter) {
    html += "<p><label for=\"pessoa\">Pessoa</label> <input type=\"text\" id=\"pessoa\" name=\"pessoa\" "
            "autocomplete=\"off\" value=\"" + EscapeHtml(view.user) + "\"></p>";
  }
  return html + "<p><label for=\"de\">De</label> <input type=\"date\" id=\"de\" name=\"de\" value=\"" +
         EscapeHtml(view.from) + "\"></p><p><label for=\"ate\">Até</label> <input type=\"date\" id=\"ate\" "
         "name=\"ate\" value=\"" + EscapeHtml(view.until) + "\"></p><p><button type=\"submit\">Filtrar</button> "
         "<a href=\"/runs\">Limpar</a></p></form>";
}

std::string Pager(const RunsView& view) {
  // With a single page there is no pager at all.
  if (view.page <= 1 && !view.more) return "";
  std::string html = "<nav class=\"pager\" aria-label=\"Páginas do histórico\">";
  // Runs are newest first, so the previous page holds more recent runs and the next holds older
  // ones.
  if (view.page > 1) html += "<a href=\"/runs" + QueryOf(view, view.page - 1) + "\" rel=\"prev\">Mais recentes</a> ";
  html += "<span>Página " + std::to_string(view.page) + "</span>";
  if (view.more) html += " <a href=\"/runs" + QueryOf(view, view.page + 1) + "\" rel=\"next\">Mais antigas</a>";
  return html + "</nav>";
}

}  // namespace

std::string LocalTimeText(const nlohmann::json& at, const std::string& zone) {
  const std::optional<int64_t> ms = Ms(at);
  if (!ms) return "";
  std::string iso;
  try {
    // Milliseconds are truncated to whole seconds before the zone conversion.
    iso = scheduler::Iso8601(scheduler::Instant(std::chrono::seconds(*ms / 1000)), zone);
  } catch (const std::exception&) {
    // When the conversion throws, for example for a zone it cannot use, the raw API text is shown
    // instead of nothing.
    return TextOr(at);
  }
  // 2026-12-14T08:00:00-03:00
  return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4) + " " + iso.substr(11, 5);
}

std::string DurationText(const nlohmann::json& run) {
  const std::optional<int64_t> start = Ms(run.value("started", nlohmann::json()));
  const std::optional<int64_t> end = Ms(run.value("ended", nlohmann::json()));
  // No duration unless both times parse and the end is not before the start.
  if (!start || !end || *end < *start) return "";
  const int64_t ms = *end - *start;
  if (ms < 60'000) {
    // Rounded to tenths with a decimal comma: 1234 ms gives (1234+50)/100 = 12 tenths, "1,2 s".
    const int64_t tenths = (ms + 50) / 100;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " s";
  }
  // From a minute on, seconds are truncated: 125000 ms gives 125 s, "2 min 5 s".
  const int64_t seconds = ms / 1000;
  if (seconds < 3600) {
    return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  }
  // From an hour on, seconds are dropped: 3780 s gives "1 h 3 min".
  return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

std::string SizeText(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  // Rounded to the nearest kilobyte: 12000 bytes gives (12000+512)/1024 = 12, "12 KB".
  if (bytes < 1024 * 1024) return std::to_string((bytes + 512) / 1024) + " KB";
  // Tenths of a megabyte: 1500000 bytes gives (15000000+524288)/1048576 = 14 tenths, "1,4 MB".
  const uint64_t tenths = (bytes * 10 + 512 * 1024) / (1024 * 1024);
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " MB";
}

std::string RunsPage(const nlohmann::json& runs, const std::string& zone, const RunsView& view) {
  std::string body = "<h1>Meus relatórios</h1>" + Filters(view);
  // A filter that was not understood shows the form and the error only, with no pager and no
  // table.
  if (!view.problem.empty()) {
    return PageFrame("Meus relatórios", body + "<p class=\"error\" role=\"alert\">" + EscapeHtml(view.problem) + "</p>");
  }
  // The pager goes both above and below the table.
  body += Pager(view) +
      "<table class=\"audit runs cards\"><thead><tr><th scope=\"col\">Relatório</th>"
      "<th scope=\"col\">Parâmetros</th><th scope=\"col\">Quem</th><th scope=\"col\">Pedido em</th>"
      "<th scope=\"col\">Situação</th><th scope=\"col\">Duração</th><th scope=\"col\">Documentos</th>"
      "</tr></thead><tbody>";
  // `ShownList` and `DocumentLinks` return HTML that is already escaped, so they are inserted as
  // they are; every plain field is escaped here.
  for (const auto& run : runs) {
    body += "<tr><td data-label=\"Relatório\"><a href=\"/runs/" + EscapeHtml(TextOr(run["id"])) + "\">" +
            EscapeHtml(TitleOf(run)) + "</a></td><td data-label=\"Parâmetros\">" + ShownList(run) +
            "</td><td data-label=\"Quem\">" + EscapeHtml(TextOr(run["user"])) +
            "</td><td data-label=\"Pedido em\">" + EscapeHtml(LocalTimeText(run["created"], zone)) +
            "</td><td data-label=\"Situação\">" + EscapeHtml(StateText(run)) +
            "</td><td data-label=\"Duração\">" + EscapeHtml(DurationText(run)) +
            "</td><td data-label=\"Documentos\">" + DocumentLinks(run) + "</td></tr>";
  }
  // An empty list still gets one row spanning all seven columns.
  if (runs.empty()) body += "<tr><td colspan=\"7\">Nenhuma execução.</td></tr>";
  body += "</tbody></table>" + Pager(view);
  return PageFrame("Meus relatórios", body);
}

std::string RunPage(const nlohmann::json& run, const std::string& zone) {
  const auto& progress = run["progress"];
  std::string body = "<h1>" + EscapeHtml(TitleOf(run)) + "</h1><dl class=\"run\">";
  // `term` is inserted unescaped and `html` is taken as finished HTML, so callers pass only
  // literals as terms and escape values themselves.
  auto item = [&body](const std::string& term, const std::string& html) {
    body += "<dt>" + term + "</dt><dd>" + html + "</dd>";
  };
  item("Parâmetros", ShownList(run));
  item("Situação", EscapeHtml(StateText(run)));
  // Missing "current" or "total" count as 0.
  item("Progresso", std::to_string(progress.value("current", 0LL)) + " de " +
                        std::to_string(progress.value("total", 0LL)));
  item("Quem", EscapeHtml(TextOr(run["user"])));
  item("Pedido em", EscapeHtml(LocalTimeText(run["created"], zone)));
  item("Início", EscapeHtml(LocalTimeText(run["started"], zone)));
  item("Fim", EscapeHtml(LocalTimeText(run["ended"], zone)));
  item("Duração", EscapeHtml(DurationText(run)));
  // An error line appears only when the run carries an error string.
  if (run["error"].is_string()) item("Erro", EscapeHtml(TextOr(run["error"])));
  item("Execução", EscapeHtml(TextOr(run["id"])));
  // The link back to the report page passes the run id as "run", so that page can follow this run.
  body += "</dl><p>" + DocumentLinks(run) + "</p><p><a href=\"/reports/" + EscapeHtml(TextOr(run["report"])) +
          "?run=" + EscapeHtml(TextOr(run["id"])) + "\">Acompanhar na página do relatório</a></p>"
          "<p><a href=\"/runs\">Meus relatórios</a></p>";
  // Resending by e-mail is offered only for a finished run; schedules.js reads the run id from the
  // form's data-run.
  if (TextOr(run["state"]) == "done") {
    body += "<section class=\"panel\" aria-labelledby=\"resend-title\"><h2 id=\"resend-title\">"
            "Enviar por e-mail</h2><form id=\"resend-form\" data-run=\"" + EscapeHtml(TextOr(run["id"])) +
            "\"><p><label for=\"resend-to\">Destinatários (separados por vírgula)</label> "
            "<input id=\"resend-to\" type=\"text\" size=\"40\"> <button type=\"submit\">Reenviar</button>"
            "</p><p id=\"resend-error\" class=\"error\" role=\"alert\" hidden></p>"
            "<p id=\"resend-status\" role=\"status\" aria-live=\"polite\"></p></form></section>"
            "<script src=\"/static/schedules.js\"></script>";
  }
  return PageFrame(TitleOf(run) + " — execução " + TextOr(run["id"]), body);
}

}  // namespace reportserver
