/*
 * Builds the schedules page by filling its built-in template with the report options, the format,
 * weekday and day-of-month choices, and a JSON map of each report's control kinds for the page's
 * script. The option markup is built from escaped names or from literals, so it goes into the
 * template as is.
 */
#include "host/report-server/http/pages/schedule_page.h"

#include <nlohmann/json.hpp>

#include "host/report-server/http/pages/page_files.h"
#include "host/report-server/http/pages/pages.h"
#include "host/report-server/json_dump.h"

namespace reportserver {

namespace {

// Which controls of each report take a date, a number or a selection of
// codes: {"REPORT": {"CONTROL": "date", ...}, ...}.
std::string ReportKinds(const Catalogue& catalogue) {
  // Every report gets an entry, an empty object when none of its controls has a kind.
  nlohmann::json kinds = nlohmann::json::object();
  for (const auto& report : catalogue.Reports()) {
    nlohmann::json controls = nlohmann::json::object();
    for (const printworks::LayoutFormControl& control : report->layout.form) {
      // Controls without a kind are left out; the script treats only the listed ones specially.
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
  // The same six formats as a run's documents; only pdf starts checked.
  for (const char* format : {"pdf", "html", "xlsx", "csv", "txt", "jsonl"}) {
    formats += std::string("<label><input type=\"checkbox\" name=\"formats\" value=\"") + format +
               "\"" + (std::string(format) == "pdf" ? " checked" : "") + "> " + format + "</label> ";
  }
  std::string weekdays;
  const char* names[] = {"segunda", "terça", "quarta", "quinta", "sexta", "sábado", "domingo"};
  // Values run 1 to 7 starting with segunda, so domingo is 7.
  for (int day = 1; day <= 7; ++day) {
    weekdays += "<label><input type=\"checkbox\" name=\"weekdays\" value=\"" + std::to_string(day) +
                "\"> " + names[day - 1] + "</label> ";
  }
  std::string days;
  // Only days 1 to 28 are offered, plus "last" for the month's last day.
  for (int day = 1; day <= 28; ++day) {
    days += "<option value=\"" + std::to_string(day) + "\">" + std::to_string(day) + "</option>";
  }
  days += "<option value=\"last\">último dia</option>";
  // The kinds JSON is HTML-escaped because it is written into the template's markup.
  const std::string body = SchedulesTemplate().Fill({{"kinds", EscapeHtml(ReportKinds(catalogue))},
                                                     {"reports", reports},
                                                     {"formats", formats},
                                                     {"weekdays", weekdays},
                                                     {"days", days}});
  return PageFrame("Agendamentos", body);
}

}  // namespace reportserver
