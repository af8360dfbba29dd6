#include "host/report-server/http/pages/schedule_page.h"

#include <nlohmann/json.hpp>

#include "host/report-server/http/pages/pages.h"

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
  return kinds.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

}  // namespace reportserver
