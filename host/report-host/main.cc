// report-host: loads one report plug-in, fills its parameter form, connects
// it to the agency's database, runs it and renders what it printed.
//
//   report-host [options] REPORT [NAME=VALUE ...]
//
// Exit status: 0 when Imprimir returned, 1 when it raised (its message is the
// last line on standard error) or was stopped by SIGTERM or SIGINT ("relatório
// cancelado"), 2 for a usage or set-up error.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/dataworks/cancellation.h"
#include "host/dataworks/connection.h"
#include "host/dataworks/credentials.h"
#include "host/dataworks/page_cache.h"
#include "host/dataworks/query_capture.h"
#include "host/dataworks/wire_settings.h"
#include "host/dataworks/sql.h"
#include "host/hosting/form.h"
#include "host/hosting/plugin.h"
#include "host/hosting/program_tree.h"
#include "host/hosting/program_version.h"
#include "host/hosting/run_report.h"
#include "host/hosting/trace_replay.h"
#include "host/report-host/plugin_list.h"
#include "host/report-host/program.h"
#include "host/printworks/base_dll.h"
#include "host/printworks/layout.h"
#include "host/printworks/progress_bar.h"
#include "host/printworks/report.h"
#include "host/printworks/sink.h"
#include "host/report-host/output.h"
#include "host/report-host/rendering.h"
#include "host/hosting/stop_signals.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/format_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitRaised = 1;
constexpr int kExitSetUp = 2;

using hosting::SetUpError;

[[noreturn]] void Fail(const std::string& message) { throw SetUpError(message); }

struct Options {
  std::string report;
  std::vector<std::string> edits;
  std::string database;
  std::string credentials;
  std::string format = "text";
  std::string output;
  std::optional<std::string> query;
  std::string plugin_dir;
  std::string record;
  std::string replay;
  std::string render;
  bool version = false;
  bool form = false;
  bool no_run = false;
  bool list = false;
};

// Where deliverable names are looked up: --plugin-dir, else the program
// tree's plug-ins (build/plugins, or the installed ones).
fs::path PluginDir(const Options& options, const fs::path& exe_dir) {
  return options.plugin_dir.empty() ? hosting::ProgramTreeAt(exe_dir).plugins : fs::path(options.plugin_dir);
}

fs::path LayoutDir(const fs::path& exe_dir) { return hosting::ProgramTreeAt(exe_dir).layouts; }

// A NAME=VALUE argument as a form edit.
hosting::Edit ParseEdit(const std::string& argument) {
  const size_t eq = argument.find('=');
  if (eq == std::string::npos || eq == 0) {
    Fail("parâmetro inválido '" + argument + "': use NOME=VALOR");
  }
  return {argument.substr(0, eq), argument.substr(eq + 1)};
}

// When the text rendering and standard error show on the same terminal, the
// message on standard error is enough: the rendering leaves it out so that
// the reader does not see it twice.
bool ErrorShownOnSameTerminal(const Options& options) {
  if (options.format != "text" || !options.output.empty()) return false;
  return report_host::OutputAndErrorsOnOneTerminal();
}

// The run's end once it was cancelled, whatever it raised on its way out
// (the engine's "operation cancelled", a query's failure).
hosting::RunResult CancelledRun() { return {true, dataworks::kRunCancelled}; }

// --list, and --version without a report, answer before any plug-in loads;
// no report at all is a usage error.
std::optional<int> AnswerWithoutReport(const Options& options, const fs::path& exe_dir) {
  if (options.list) {
    report_host::WritePluginList(PluginDir(options, exe_dir), LayoutDir(exe_dir), std::cout);
    return 0;
  }
  if (options.report.empty() && options.version) {
    std::cout << hosting::ProgramVersion("report-host") << std::endl;
    return 0;
  }
  if (options.report.empty()) {
    Fail("falta o nome do relatório (report-host --list mostra os relatórios)");
  }
  return std::nullopt;
}

// The connection of a run that prints from the database: the recordings of
// --replay, else --database or the demo database. None for --no-run and
// --render. A cancel while connecting leaves no connection and makes `result`
// the cancelled run; any other failure is a set-up error.
std::unique_ptr<dataworks::TnConnection> Connect(const Options& options, const fs::path& exe_dir,
                                                 dataworks::TnCancellation& cancellation,
                                                 hosting::RunResult& result) {
  if (options.no_run || !options.render.empty()) return nullptr;
  const std::string dsn = options.database.empty()
                              ? hosting::ProgramTreeAt(exe_dir).demo_database.string()
                              : options.database;
  if (dsn.empty()) Fail("falta o banco de dados da imobiliária: indique-o com --database");
  try {
    const dataworks::TnQueryLayers layers{options.record, dataworks::CaptureFileFromEnvironment()};
    if (!options.replay.empty()) return dataworks::TnConnection::Replay(options.replay, layers);
    return dataworks::TnConnection::Open(dsn, dataworks::ReadCredentials(options.credentials),
                                         layers, &cancellation);
  } catch (const std::exception& e) {
    if (!cancellation.Cancelled()) Fail(e.what());
    result = CancelledRun();
  }
  return nullptr;
}

// The report's own rows: --query, else the layout's query, when there is one.
// A failure cut short by a cancel makes `result` the cancelled run.
void LoadReportRows(const Options& options, const printworks::TnLayout& layout,
                    printworks::TnrwReport& report, dataworks::TnCancellation& cancellation,
                    hosting::RunResult& result) {
  const std::string query = options.query ? *options.query : layout.query;
  try {
    if (!query.empty()) report.SetDataSet(hosting::QueryRows(query));
  } catch (const SetUpError&) {
    if (!cancellation.Cancelled()) throw;
    result = CancelledRun();
  }
}

// Prints the report (unless --no-run or the run already ended) into the
// rendering of --format and writes it out; the exit status.
int PrintAndRender(const Options& options, const printworks::TnLayout& layout,
                   const hosting::PreparedForm& prepared, const std::string& version,
                   const hosting::Printer& print, dataworks::TnCancellation& cancellation,
                   hosting::RunResult result) {
  printworks::TnrwReport& report = prepared.form->Report();
  report_host::Output output(options.output);
  std::unique_ptr<printworks::TnReportSink> rendering = report_host::MakeRendering(
      options.format, output.Stream(), layout, prepared.zebra, version);
  report_host::OutputCheckSink checked(*rendering, output);
  printworks::TnProgressBarSink sink(checked, stderr, printworks::TnProgressBar::StderrIsTerminal());

  try {
    if (!options.no_run && !result.raised) result = hosting::RunReport(report, sink, print);
    if (cancellation.Cancelled()) result = CancelledRun();
    // A failed write stops the run even if the report turned it into its own error.
    output.Check();
    if (options.form) sink.OnForm(report.GetParams());
    if (result.raised && !ErrorShownOnSameTerminal(options)) sink.OnError(result.message);
    sink.Finish();
    output.Close();
  } catch (const std::exception&) {
    output.Discard();  // no document cut short stays behind
    output.Check();    // a failed write is what is reported, before a rendering's own message
    throw;
  }
  if (result.raised) {
    std::cerr << result.message << std::endl;
    return kExitRaised;
  }
  return 0;
}

int Run(const Options& options, dataworks::TnCancellation& cancellation) {
  vcl::ResetFormatSettings();
  const fs::path exe_dir = report_host::ProgramDirectory();
  if (std::optional<int> answered = AnswerWithoutReport(options, exe_dir)) return *answered;
  const fs::path plugin_path = hosting::ResolvePlugin(options.report, PluginDir(options, exe_dir));
  const std::string deliverable = plugin_path.stem().string();
  hosting::Plugin plugin(plugin_path);

  if (options.version) {
    if (!plugin.ClassDll()) Fail("FClassDll está nil.");
    std::cout << plugin.Version() << std::endl;
    return 0;
  }

  const printworks::TnLayout layout = hosting::LoadLayout(deliverable, LayoutDir(exe_dir));
  std::vector<hosting::Edit> edits;
  for (const std::string& argument : options.edits) edits.push_back(ParseEdit(argument));
  // The parameter form: defaults, DepoisConfigurar, then the edits, on a
  // report object made for the form and gone before printing.
  hosting::PreparedForm prepared = hosting::PrepareForm(plugin, layout, edits);
  printworks::TnrwReport& report = prepared.form->Report();
  report.SetStopCheck([&cancellation] { cancellation.ThrowIfCancelled(); });

  // A recorded run is checked whole before anything is written.
  hosting::Printer print = hosting::ImprimirOf(plugin);
  if (!options.render.empty()) print = hosting::ReplayOf(options.render, layout);

  // A cancel before printing starts ends the run here, its output written as
  // for any raised report.
  hosting::RunResult result;
  std::unique_ptr<dataworks::TnConnection> connection =
      Connect(options, exe_dir, cancellation, result);
  // The default connection is the report's while it runs; cleared on every path.
  struct DefaultConnection {
    explicit DefaultConnection(dataworks::TnConnection* c) { dataworks::SetDefaultConnection(c); }
    ~DefaultConnection() { dataworks::SetDefaultConnection(nullptr); }
  } default_connection(connection.get());

  if (connection) LoadReportRows(options, layout, report, cancellation, result);
  return PrintAndRender(options, layout, prepared, plugin.Version(), print, cancellation, result);
}

// The command line: REPORT, its NAME=VALUE edits and the options, with the
// help's footer (database, signals, environment).
void DefineOptions(CLI::App& app, Options& options) {
  app.footer(
      "A Firebird server: --database host[/port]:/path/agency.fdb, logging in as ISC_USER with\n"
      "ISC_PASSWORD (export them, or name a file with --credentials); never put the password\n"
      "among the arguments. A file path is opened by the embedded engine, no server needed.");
  app.add_option("REPORT", options.report,
                 "deliverable name (looked up in the plug-in directory) or plug-in path")
      ->type_name("");
  app.add_option("params", options.edits,
                 "report parameters, applied in order on the parameter form")
      ->type_name("NAME=VALUE");
  app.add_option("--database", options.database,
                 "Firebird database: a file path or host[/port]:path (default: the demo database)")
      ->type_name("DSN");
  app.add_option("--credentials", options.credentials, dataworks::kCredentialsHelp)
      ->type_name("FILE");
  app.add_option("--format", options.format,
                 "rendering: text, html, jsonl, pdf, xlsx or csv (default text)")
      ->check(CLI::IsMember({"text", "html", "jsonl", "pdf", "xlsx", "csv"}))
      ->type_name("FORMAT");
  app.add_option("--output", options.output, "write the rendering to FILE (default: stdout)")
      ->type_name("FILE");
  app.add_option("--query", options.query, "the report's own query, replacing the layout's")
      ->type_name("SQL");
  app.add_option("--plugin-dir", options.plugin_dir, "where deliverable names are looked up")
      ->type_name("DIR");
  app.add_option("--record", options.record,
                 "test facility: keep the rows of every query of the run in DIR")
      ->type_name("DIR");
  app.add_option("--replay", options.replay,
                 "test facility: answer the queries from the recordings in DIR, with no "
                 "database; a query not recorded fails")
      ->type_name("DIR")
      ->excludes("--record");
  app.add_option("--render", options.render,
                 "render a recorded run instead of running one: TRACE is the jsonl rendering of "
                 "an earlier run of REPORT with the same NAME=VALUE edits; no database is opened "
                 "and no plug-in code prints (the form is rebuilt from the edits); the output in "
                 "any --format is byte for byte what that run printed in it (pdf: with "
                 "SOURCE_DATE_EPOCH set alike). A trace that is not a jsonl "
                 "rendering is refused (exit 2, naming its line); one ending in an error renders "
                 "what was printed before it and exits 1 with that message")
      ->type_name("TRACE")
      ->excludes("--record", "--replay", "--database", "--credentials", "--query");
  app.add_flag("--version", options.version,
               "print the plug-in's version and exit; without a REPORT, this program's version "
               "and the commit it was built from");
  app.add_flag("--form", options.form, "also write the state of the parameter form");
  app.add_flag("--no-run", options.no_run, "fill the form but do not print");
#if !defined(_WIN32)
  app.footer(app.get_footer() +
             "\n\nSIGTERM or SIGINT stops a run: its query is cancelled, the database closed, and it\n"
             "exits 1 with \"relatório cancelado\" (the jsonl rendering ending with that error).");
#endif
  app.footer(app.get_footer() + "\n\n" + dataworks::kPageCacheHelp +
             dataworks::kWireCompressionHelp + dataworks::kCaptureHelp);
  app.add_flag("--list", options.list,
               "list the plug-ins of the plug-in directory (name, title, version) and exit");
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds only. The Firebird engine keeps per-thread state in dynamic
// thread-local storage; the leak checker of this toolchain misreads that
// storage at exit under the system's C library and crashes walking it. The
// host's leak check therefore leaves thread-local storage out, and with it the
// loader's list of the plug-in's dependencies, which only the loader's own
// thread-local data points to.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options() {
  return "use_tls=0";
}
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:_dl_map_object_deps\n";
}
#endif

int main(int argc, char** argv) {
  // Before anything starts a thread (the database engine does).
  hosting::BlockStopSignals();
  dataworks::TnCancellation cancellation;
  hosting::StopSignalThread stop_signals([&cancellation] { cancellation.Cancel(); });
  std::ios::sync_with_stdio(false);
  report_host::NoteFileSizeSignal();
  Options options;
  CLI::App app{"Runs a report plug-in on the agency's database and renders what it prints.",
               "report-host"};
  DefineOptions(app, options);
  report_host::UseBinaryStreams();
  std::vector<std::string> arguments = report_host::Utf8Arguments(argc, argv);
  std::vector<char*> argument_pointers;
  for (std::string& argument : arguments) argument_pointers.push_back(argument.data());
  try {
    app.parse(static_cast<int>(argument_pointers.size()), argument_pointers.data());
  } catch (const CLI::CallForHelp&) {
    const fs::path exe_dir = report_host::ProgramDirectory();
    app.footer(app.get_footer() + "\n\n" +
               report_host::ReportsHelp(PluginDir(options, exe_dir), LayoutDir(exe_dir)));
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "report-host: " << hosting::OneLine(e.what()) << std::endl;
    dataworks::ExitNowIfAttachPending(kExitSetUp);
    return kExitSetUp;
  }
  try {
    return Run(options, cancellation);
  } catch (const SetUpError& e) {
    std::cout.flush();
    std::cerr << "report-host: " << hosting::OneLine(e.what()) << std::endl;
    dataworks::ExitNowIfAttachPending(kExitSetUp);
    return kExitSetUp;
  } catch (const std::exception& e) {
    std::cerr << "report-host: " << hosting::OneLine(e.what()) << std::endl;
    dataworks::ExitNowIfAttachPending(kExitSetUp);
    return kExitSetUp;
  }
}
