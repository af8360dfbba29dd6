/*
 * Runs a printer on a report with a sink attached for that run alone, and turns anything the
 * printer raises, apart from SetUpError, into a RunResult. QueryRows turns a failed query into a
 * SetUpError, so the failure counts as a setup failure rather than a report that raised.
 */
#include "host/hosting/run_report.h"

#include "host/dataworks/sql.h"
#include "host/hosting/setup_error.h"

namespace hosting {

namespace {

constexpr const char* kUnknownError = "Erro desconhecido no relatório.";

// The report prints into the sink for as long as this lives.
class AttachedSink {
 public:
  AttachedSink(printworks::TnrwReport& report, printworks::TnReportSink& sink)
      : report_(report) {
    report_.SetSink(&sink);
  }
  // The sink is detached on every way out of the scope, so the report keeps no pointer to the
  // caller's sink.
  ~AttachedSink() { report_.SetSink(nullptr); }
  AttachedSink(const AttachedSink&) = delete;
  AttachedSink& operator=(const AttachedSink&) = delete;

 private:
  printworks::TnrwReport& report_;
};

}  // namespace

Printer ImprimirOf(const Plugin& plugin) {
  return [&plugin](printworks::TnrwReport& report) { plugin.Imprimir(&report); };
}

std::unique_ptr<vcl::TClientDataSet> QueryRows(const std::string& query) {
  try {
    std::unique_ptr<vcl::TClientDataSet> rows = dataworks::ExecutarSQL(query, {});
    rows->First();
    return rows;
  } catch (const std::exception& e) {
    throw SetUpError(std::string("consulta do relatório: ") + e.what());
  }
}

RunResult RunReport(printworks::TnrwReport& report, printworks::TnReportSink& sink,
                    const Printer& print) {
  RunResult result;
  AttachedSink attached(report, sink);
  try {
    print(report);
  } catch (const SetUpError&) {
    // This handler comes before the std::exception one, which SetUpError derives from, so a
    // SetUpError goes through.
    throw;
  } catch (const std::exception& e) {
    result.raised = true;
    result.message = e.what();
  } catch (...) {
    result.raised = true;
    result.message = kUnknownError;
  }
  return result;
}

}  // namespace hosting
