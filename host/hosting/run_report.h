// Running a report: the one way every program and test prints a report.
// The report object (a prepared form's, or one a test fills) prints into a
// sink while the printer runs: the plug-in's Imprimir, or a recorded run
// replayed (trace_replay.h). Whatever the printer raises ends the run as
// raised with its message, except a SetUpError (the host's own, never a
// report's: a replayed trace found broken), which goes through.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/hosting/plugin.h"
#include "host/printworks/report.h"
#include "host/printworks/sink.h"
#include "host/vcl/client_dataset.h"

namespace hosting {

// How a run ended.
struct RunResult {
  bool raised = false;
  std::string message;  // the exception's message when raised
};

// What prints on the report: calls RepPrintSection, SetValues and the rest.
using Printer = std::function<void(printworks::TnrwReport&)>;

// The plug-in's own printing: its Imprimir on the report.
Printer ImprimirOf(const Plugin& plugin);

// The report's rows: `query` run on the default connection, the cursor on
// the first row. Raises SetUpError "consulta do relatório: ..." when the
// query fails.
std::unique_ptr<vcl::TClientDataSet> QueryRows(const std::string& query);

// Prints `report` into `sink` with `print`; the report's DataSet is what it
// holds (QueryRows, a test's rows, or none). The sink is detached again
// before returning; nothing is written for the error: the caller decides
// where the message goes.
RunResult RunReport(printworks::TnrwReport& report, printworks::TnReportSink& sink,
                    const Printer& print);

}  // namespace hosting
