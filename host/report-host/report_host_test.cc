// report-host run as a program, the way the acceptance checks drive it: its
// options, exit statuses, form edits and the jsonl trace of a probe report.
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/dataworks/connection.h"

namespace fs = std::filesystem;

namespace {

// One run of the host: its exit status (-1 when it did not exit normally) and all it wrote to
// standard output and standard error.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> OutLines() const { return Split(out); }
  std::vector<std::string> ErrLines() const { return Split(err); }
  // Lines without their newline. A last line with no newline still counts, and empty text gives no
  // lines.
  static std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// Wraps an argument in single quotes for sh, each quote inside becoming '\'' so it closes, escapes
// and reopens: it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

// The whole file as bytes; a file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ReportHostTest : public ::testing::Test {
 protected:
  // Runs once for all tests of the suite. ASSERT here only returns from this function, so a
  // missing AGENCY_BUILD_DIR leaves the rest unset. mkdtemp replaces the XXXXXX in place, hence
  // the writable pattern.data().
  static void SetUpTestSuite() {
    const char* build = getenv("AGENCY_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "AGENCY_BUILD_DIR is not set";
    build_dir_ = build;
    std::string pattern = (fs::temp_directory_path() / "report-host-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    CreateDatabase();
  }
  static void TearDownTestSuite() {
    if (getenv("AGENCY_KEEP_TEST_FILES")) return;  // for looking at the database by hand
    std::error_code ignored;
    // Removal with an error code, so a cleanup that fails does not throw out of the suite.
    fs::remove_all(dir_, ignored);
  }

  // Three countries. The database is made in a child process, so that this
  // process never starts an engine of its own next to the host's.
  static void CreateDatabase() {
    database_ = (dir_ / "paises.fdb").string();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int status = 0;
      try {
        // Errors are caught in the child and turned into its exit status; _exit then leaves
        // without running the parent's exit handlers or flushing its copied stdio buffers.
        auto connection = dataworks::TnConnection::Create(database_);
        dataworks::TnWriteTransaction t(*connection);
        t.Execute("CREATE TABLE PAIS (CODIGOPAIS INTEGER NOT NULL, NOMEPAIS VARCHAR(60))");
        // The table definition is committed, with the transaction kept open, before rows are
        // inserted into it.
        t.CommitRetaining();
        // Rows go in out of code order (2, 3, 1), so a result in code order shows the ordering at
        // work, not the order of insertion.
        t.Execute("INSERT INTO PAIS VALUES (2, 'Argentina')");
        t.Execute("INSERT INTO PAIS VALUES (3, 'Chile')");
        t.Execute("INSERT INTO PAIS VALUES (1, 'Brasil')");
        t.Commit();
      } catch (const std::exception& e) {
        fprintf(stderr, "cannot create %s: %s\n", database_.c_str(), e.what());
        status = 1;
      }
      _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The parent accepts only a child that exited normally with status 0.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // `limit`: a shell command run first (e.g. "ulimit -f 16"); `out_to`: where
  // standard output goes (default: a file of the test's).
  static Result Host(const std::vector<std::string>& args, const std::string& limit = "",
                     const std::string& out_to = "") {
    // Builds one sh command: each argument quoted, standard output to a file (or out_to), standard
    // error to a file, and input from /dev/null so the host never waits on a terminal.
    std::string command = Quote((build_dir_ / "bin" / "report-host").string());
    for (const std::string& arg : args) command += " " + Quote(arg);
    const fs::path out = dir_ / "stdout";
    const fs::path err = dir_ / "stderr";
    command += " >" + Quote(out_to.empty() ? out.string() : out_to) + " 2>" +
               Quote(err.string()) + " </dev/null";
    // The limit runs in the same shell, before the host, so a ulimit set there applies to the host
    // it starts.
    if (!limit.empty()) command = limit + "; " + command;
    Result result;
    int raw = std::system(command.c_str());
    // A run ended by a signal, such as a write past the file-size limit with no handler in place,
    // gives -1, which no expectation accepts.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // The same stdout and stderr files serve every call; the redirection truncates them on each
    // run.
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
  }

  // The host with the probe plug-ins' directory (build/test-plugins) as its
  // plug-in directory, unless the arguments name another.
  static Result ProbeHost(std::vector<std::string> args) {
    // The probe directory is put in front only when the caller named none, so a test can point the
    // host at another directory.
    if (std::find(args.begin(), args.end(), "--plugin-dir") == args.end()) {
      args.insert(args.begin(), {"--plugin-dir", (build_dir_ / "test-plugins").string()});
    }
    return Host(args);
  }

  static Result Probe(std::vector<std::string> args) {
    // Database and jsonl format come first, so the caller's arguments can still add options and
    // the report with its edits.
    args.insert(args.begin(), {"--database", database_, "--format", "jsonl"});
    return ProbeHost(args);
  }

  // Shared by every test of the suite and filled once in SetUpTestSuite.
  static inline fs::path build_dir_;
  static inline fs::path dir_;
  static inline std::string database_;
};

// --help must list the reports of the default plug-in directory, and --version must work with a
// database that does not exist, so neither of them opens one.
TEST_F(ReportHostTest, HelpAndVersionNeedNoDatabase) {
  Result help = Host({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("REPORT"), std::string::npos);
  EXPECT_NE(help.out.find("--no-run"), std::string::npos);
  EXPECT_NE(help.out.find("CountryListReport"), std::string::npos);  // the reports there are

  Result version =
      ProbeHost({"--database", "/nonexistent/x.fdb", "--version", "FrameProbeReport"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "[versao: 9.8.7.6]\n");

  // The report may be named by a path to its library, or by its file name, which is looked for in
  // the plug-in directory.
  Result by_path =
      Host({"--version", (build_dir_ / "test-plugins" / "FrameProbeReport.so").string()});
  EXPECT_EQ(by_path.out, "[versao: 9.8.7.6]\n");
  Result by_file_name = ProbeHost({"--version", "FrameProbeReport.so"});
  EXPECT_EQ(by_file_name.out, "[versao: 9.8.7.6]\n") << by_file_name.err;
}

TEST_F(ReportHostTest, UsageAndSetUpErrorsExitWithTwoAndOneLine) {
  const std::vector<std::vector<std::string>> cases = {
      {"NaoExisteReport"},                                   // unknown plug-in
      {"--bogus", "FrameProbeReport"},                       // unknown option
      {"--format", "docx", "FrameProbeReport"},              // bad format
      {},                                                    // no report
      {"--plugin-dir", dir_.string(), "FrameProbeReport"},   // not in that directory
      {"--no-run", "FrameProbeReport", "pNinguem=1"},        // unknown parameter
      {"--no-run", "FrameProbeReport", "semigual"},          // not NAME=VALUE
      {"--database", (dir_ / "nada.fdb").string(), "FrameProbeReport"},
      {"--database", database_, "--query", "select * from NADA", "FrameProbeReport"},
      {"--version", "FrameProbeUnregistered"},
  };
  // Every case must end with status 2, exactly one line on standard error and nothing on standard
  // output.
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    Result r = ProbeHost(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The one line names what was wrong: the unknown report, the unknown parameter.
  EXPECT_NE(Host({"NaoExisteReport"}).err.find("NaoExisteReport"), std::string::npos);
  EXPECT_NE(ProbeHost({"--no-run", "FrameProbeReport", "pNinguem=1"}).err.find("pNinguem"),
            std::string::npos);
}

TEST_F(ReportHostTest, FormGetsDefaultsThenDepoisConfigurarThenEditsInOrder) {
  // Parameter names match whatever their case ("PORDENAR", "ptrava"). The expected form shows
  // defaults, then pInicial set by DepoisConfigurar, then the edits. pOrdenar shows its text
  // "Nome" with the value "NOMEPAIS", pTrava=1 shows "Sim", and pLivre is left disabled.
  Result r = Probe({"--form", "--no-run", "FrameProbeReport", "PORDENAR=Nome", "ptrava=1",
                    "pMensagem="});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            R"({"event":"form","controls":[)"
            R"({"name":"pModo","text":"listagem","value":"listagem","enabled":true},)"
            R"({"name":"pMensagem","text":"","value":"","enabled":true},)"
            R"({"name":"pOrdenar","text":"Nome","value":"NOMEPAIS","enabled":true},)"
            R"({"name":"pInicial","text":"configurado","value":"configurado","enabled":true},)"
            R"({"name":"pTrava","text":"Sim","value":"1","enabled":true},)"
            R"({"name":"pLivre","text":"","value":"","enabled":false}]})" "\n");

  // Opened again by a later edit, the control takes text again.
  Result reopened = Probe({"--form", "--no-run", "FrameProbeReport", "pTrava=1", "pTrava=Não",
                           "pLivre=novo"});
  ASSERT_EQ(reopened.status, 0) << reopened.err;
  EXPECT_NE(reopened.out.find(R"({"name":"pLivre","text":"novo","value":"novo","enabled":true})"),
            std::string::npos);
}

TEST_F(ReportHostTest, DisabledControlsRefuseOnlyEditsThatChangeTheirText) {
  // A disabled control refuses new text with status 2 and one message naming it, yet accepts an
  // edit that leaves its text as it was.
  Result refused = Probe({"--no-run", "FrameProbeReport", "pTrava=1", "pLivre=x"});
  EXPECT_EQ(refused.status, 2);
  ASSERT_EQ(refused.ErrLines().size(), 1u);
  EXPECT_NE(refused.err.find("pLivre"), std::string::npos);

  Result unchanged = Probe({"--no-run", "FrameProbeReport", "pTrava=1", "pLivre="});
  EXPECT_EQ(unchanged.status, 0) << unchanged.err;
}

TEST_F(ReportHostTest, RunsTheLayoutQueryAsDataSetAndTracesEveryEvent) {
  // The layout's query is run: each row is one section 8 event, followed by a progress event whose
  // total (3) is the row count; pOrdenar=Código orders rows by code.
  Result r = Probe({"FrameProbeReport", "pOrdenar=Código"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.OutLines(), (std::vector<std::string>{
      R"({"event":"section","section":8,"params":{},"row":{"CODIGOPAIS":"1","NOMEPAIS":"Brasil"}})",
      R"({"event":"progress","current":1,"total":3})",
      R"({"event":"section","section":8,"params":{},"row":{"CODIGOPAIS":"2","NOMEPAIS":"Argentina"}})",
      R"({"event":"progress","current":2,"total":3})",
      R"({"event":"section","section":8,"params":{},"row":{"CODIGOPAIS":"3","NOMEPAIS":"Chile"}})",
      R"({"event":"progress","current":3,"total":3})"}));

  // --query replaces the layout's query; -1 keeps the query's order.
  Result one = Probe({"--query", "select NOMEPAIS from PAIS where CODIGOPAIS > 1 order by 1 desc",
                      "FrameProbeReport", "pOrdenar=-1"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.OutLines(), (std::vector<std::string>{
      R"({"event":"section","section":8,"params":{},"row":{"NOMEPAIS":"Chile"}})",
      R"({"event":"progress","current":1,"total":2})",
      R"({"event":"section","section":8,"params":{},"row":{"NOMEPAIS":"Argentina"}})",
      R"({"event":"progress","current":2,"total":2})"}));
}

TEST_F(ReportHostTest, RaisedReportExitsWithOneAndEndsTheTraceWithTheError) {
  // pModo=erro makes the probe raise with pMensagem as its text: status 1, that text alone as the
  // last standard error line, and an error event closing the trace.
  Result r = Probe({"--form", "FrameProbeReport", "pModo=erro", "pMensagem=Código 7 inválido"});
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.ErrLines().empty());
  EXPECT_EQ(r.ErrLines().back(), "Código 7 inválido");
  ASSERT_FALSE(r.OutLines().empty());
  EXPECT_EQ(r.OutLines().back(), R"({"event":"error","message":"Código 7 inválido"})");
}

TEST_F(ReportHostTest, RendersTextAndHtmlToStdoutOrAFile) {
  // With no --format the output is the text rendering; "Texto: " is 7 characters wide, so the
  // value's second line is indented by 7 spaces.
  Result text = ProbeHost({"--database", database_, "FrameProbeReport", "pModo=valores"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Relatório de prova\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Texto: linha 1\n       linha 2\nFim da prova\n"), std::string::npos)
      << text.out;

  const fs::path html = dir_ / "probe.html";
  // With --output nothing reaches standard output. In the page, double quotes are escaped as
  // entities while the backslash stays as it is.
  Result to_file = ProbeHost({"--database", database_, "--format", "html", "--output", html.string(),
                         "FrameProbeReport", "pModo=valores"});
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  const std::string page = ReadFile(html);
  EXPECT_NE(page.find("<!DOCTYPE html>"), std::string::npos);
  EXPECT_NE(page.find("Ana &quot;A&quot;\\B"), std::string::npos);
}

TEST_F(ReportHostTest, ListsThePluginsByNameWithTitleAndVersion) {
  // The unregistered probe appears with its own name as title and an empty version, since its
  // library registered no class.
  Result probes = ProbeHost({"--list"});
  EXPECT_EQ(probes.status, 0) << probes.err;
  EXPECT_EQ(probes.OutLines(), (std::vector<std::string>{
      "FrameProbeReport\tRelatório de prova\t[versao: 9.8.7.6]",
      "FrameProbeUnregistered\tFrameProbeUnregistered\t"}));

  // The plug-in directory holds the 22 deliverables and nothing else.
  Result deliverables = Host({"--list"});
  ASSERT_EQ(deliverables.status, 0) << deliverables.err;
  const std::vector<std::string> lines = deliverables.OutLines();
  // Without --plugin-dir the host reads its default directory. The expected version is the
  // --version output without its trailing newline.
  EXPECT_EQ(lines.size(), 22u) << deliverables.out;
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  const std::string version = Host({"--version", "CountryListReport"}).out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "CountryListReport\tPaíses\t" +
                                                      version.substr(0, version.size() - 1)),
            lines.end())
      << deliverables.out;
}

// --render prints what the trace holds through the report object, with the
// form rebuilt from the edits: no database is named, and the caption and rows
// are ones the probe never prints in this mode.
TEST_F(ReportHostTest, RendersARecordedRunFromItsTraceAlone) {
  const fs::path trace = dir_ / "recorded.jsonl";
  // A trace written by hand, with a row and a caption the probe would not produce in this mode, so
  // the output can only come from the trace.
  std::ofstream(trace) << R"({"event":"set","name":"pNome","value":"Ana"})" "\n"
                       << R"({"event":"set","name":"pValor","value":"9,50"})" "\n"
                       << R"({"event":"section","section":8,"params":{"pNome":"Ana","pValor":"9,50"},"row":{"CODIGOPAIS":"7","NOMEPAIS":"Peru"}})" "\n"
                       << R"({"event":"progress","current":1,"total":1})" "\n"
                       << R"({"event":"page_end"})" "\n"
                       << R"({"event":"caption","object":"oTexto","text":"gravado"})" "\n"
                       << R"({"event":"section","section":9,"params":{"pNome":"Ana","pValor":"9,50"}})" "\n";
  Result text = ProbeHost({"--render", trace.string(), "FrameProbeReport", "pModo=listagem"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Ana"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Peru"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("9,50"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Texto: gravado\nFim da prova\n"), std::string::npos) << text.out;

  // The jsonl rendering of a recorded run is the trace itself.
  Result jsonl = ProbeHost({"--render", trace.string(), "--format", "jsonl", "FrameProbeReport"});
  ASSERT_EQ(jsonl.status, 0) << jsonl.err;
  EXPECT_EQ(jsonl.out, ReadFile(trace));

  // The form comes from the layout, DepoisConfigurar and the edits.
  Result form = ProbeHost({"--render", trace.string(), "--format", "jsonl", "--form",
                           "FrameProbeReport", "pTrava=1"});
  ASSERT_EQ(form.status, 0) << form.err;
  EXPECT_NE(form.out.find(R"({"name":"pInicial","text":"configurado","value":"configurado","enabled":true})"),
            std::string::npos) << form.out;
  EXPECT_NE(form.out.find(R"({"name":"pLivre","text":"","value":"","enabled":false})"),
            std::string::npos) << form.out;
}

TEST_F(ReportHostTest, RenderedRunThatRaisedPrintsWhatCameBeforeAndExitsWithOne) {
  // The live run must fail with status 1 before its recorded counterpart is rendered.
  Result run = Probe({"FrameProbeReport", "pModo=erro", "pMensagem=Código 7 inválido"});
  ASSERT_EQ(run.status, 1);
  const fs::path trace = dir_ / "raised.jsonl";
  std::ofstream(trace) << R"({"event":"set","name":"pNome","value":"antes do erro"})" "\n"
                       << R"({"event":"section","section":9,"params":{"pNome":"antes do erro"}})" "\n"
                       << R"({"event":"error","message":"Código 7 inválido"})" "\n";
  // Rendering a trace that ends in an error exits with 1 and keeps the message last on standard
  // error. Standard output is a file here, so the text also holds the events before it and the
  // message.
  Result text = ProbeHost({"--render", trace.string(), "FrameProbeReport"});
  EXPECT_EQ(text.status, 1);
  ASSERT_FALSE(text.ErrLines().empty());
  EXPECT_EQ(text.ErrLines().back(), "Código 7 inválido");
  EXPECT_NE(text.out.find("antes do erro"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Código 7 inválido"), std::string::npos) << text.out;

  Result jsonl = ProbeHost({"--render", trace.string(), "--format", "jsonl", "FrameProbeReport"});
  EXPECT_EQ(jsonl.status, 1);
  EXPECT_EQ(jsonl.out, ReadFile(trace));
}

TEST_F(ReportHostTest, RefusesATraceThatIsNotAJsonlRenderingNamingItsLine) {
  const std::string set = R"({"event":"set","name":"pNome","value":"x"})" "\n";
  const std::string row = R"({"event":"section","section":8,"params":{},"row":{"CODIGOPAIS":"1"}})" "\n";
  struct Case {
    std::string trace;
    std::string line;  // the line named
  };
  // Each trace is refused at the line named, counted from 1: malformed JSON, a non-object, an
  // unknown event, missing or mistyped fields, a section absent from the layout, other columns
  // than the first row, or any event after an error.
  const std::vector<Case> cases = {
      {set + "isto não é JSON\n", "linha 2"},
      {set + "[1,2]\n", "linha 2"},
      {set + set + R"({"event":"beep"})" "\n", "linha 3"},
      {R"({"name":"pNome","value":"x"})" "\n", "linha 1"},                      // no event
      {R"({"event":"set","name":"pNome"})" "\n", "linha 1"},                    // no value
      {R"({"event":"progress","current":"1","total":2})" "\n", "linha 1"},      // not a number
      {R"({"event":"section","section":8})" "\n", "linha 1"},                   // no params
      {set + R"({"event":"section","section":7,"params":{}})" "\n", "linha 2"},  // not in the layout
      {row + R"({"event":"section","section":8,"params":{},"row":{"NOMEPAIS":"x"}})" "\n",
       "linha 2"},                                                                // other columns
      {R"({"event":"error","message":"m"})" "\n" + set, "linha 2"},             // after the error
  };
  const fs::path trace = dir_ / "refused.jsonl";
  const fs::path output = dir_ / "refused.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    std::ofstream(trace, std::ios::trunc) << c.trace;
    // The output is removed before each case (fs::remove returns false for a missing file), so its
    // absence afterwards belongs to that case alone.
    fs::remove(output);
    Result r = ProbeHost({"--render", trace.string(), "--output", output.string(), "FrameProbeReport"});
    EXPECT_EQ(r.status, 2);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.line + ":"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(output)) << "nothing is written for a refused trace";
  }
  // Rendering takes no database.
  Result with_database =
      ProbeHost({"--render", trace.string(), "--database", database_, "FrameProbeReport"});
  EXPECT_EQ(with_database.status, 2);
}

// An output that cannot be written whole (the process's file-size limit, a
// full device) is never reported as success, and no file cut short remains.
TEST_F(ReportHostTest, OutputThatCannotBeWrittenWholeFailsWithAMessage) {
  const fs::path trace = dir_ / "long.jsonl";
  {
    std::ofstream lines(trace);
    // Five thousand rows give every format more output than the small file-size limit allows.
    for (int i = 1; i <= 5000; ++i) {
      lines << R"({"event":"section","section":8,"params":{},"row":{"CODIGOPAIS":")" << i
            << R"(","NOMEPAIS":"País número )" << i * 7919 << R"("}})" "\n";
    }
  }
  const std::string plugins = (build_dir_ / "test-plugins").string();
  // For each format, the limited run must exit 2, its last line must start with the write-failure
  // message (rfind at 0 tests a prefix), and the cut file must be gone. /dev/full as standard
  // output must fail with ENOSPC, shown as "disco cheio".
  for (const std::string format : {"text", "html", "jsonl", "pdf", "xlsx", "csv"}) {
    SCOPED_TRACE(format);
    const fs::path output = dir_ / ("cut." + format);
    Result limited = Host({"--plugin-dir", plugins, "--render", trace.string(), "--format", format,
                           "--output", output.string(), "FrameProbeReport"},
                          "ulimit -f 16");
    EXPECT_EQ(limited.status, 2) << limited.err;
    ASSERT_FALSE(limited.ErrLines().empty());
    EXPECT_EQ(limited.ErrLines().back().rfind("report-host: não foi possível gravar", 0), 0u)
        << limited.err;
    EXPECT_FALSE(fs::exists(output));

    Result full = Host({"--plugin-dir", plugins, "--render", trace.string(), "--format", format,
                        "FrameProbeReport"},
                       "", "/dev/full");
    EXPECT_EQ(full.status, 2) << full.err;
    ASSERT_FALSE(full.ErrLines().empty());
    EXPECT_EQ(full.ErrLines().back(),
              "report-host: não foi possível gravar a saída por inteiro: disco cheio");
  }
  // Within the limit, the same run succeeds.
  Result whole = Host({"--plugin-dir", plugins, "--render", trace.string(), "--output",
                       (dir_ / "whole.txt").string(), "FrameProbeReport"},
                      "ulimit -f 100000");
  EXPECT_EQ(whole.status, 0) << whole.err;
}

// A pdf of many pages (drawn on a thread of its own, a few pages at a time)
// has every page once and in order, each row on it, and the same bytes on
// every run.
TEST_F(ReportHostTest, LongPdfHasEveryPageInOrderAndTheSameBytesEachRun) {
  const fs::path trace = dir_ / "pages.jsonl";
  constexpr int kRows = 3000;
  {
    std::ofstream lines(trace);
    for (int i = 1; i <= kRows; ++i) {
      lines << R"({"event":"section","section":8,"params":{},"row":{"CODIGOPAIS":")" << i
            << R"(","NOMEPAIS":"Linha )" << i << R"( de teste"}})" "\n";
    }
  }
  const std::string plugins = (build_dir_ / "test-plugins").string();
  const fs::path first = dir_ / "pages1.pdf";
  const fs::path second = dir_ / "pages2.pdf";
  // A fixed SOURCE_DATE_EPOCH gives both runs the same issue and creation times, so the two files
  // must be identical.
  for (const fs::path& pdf : {first, second}) {
    Result run = Host({"--plugin-dir", plugins, "--render", trace.string(), "--format", "pdf",
                       "--output", pdf.string(), "FrameProbeReport"},
                      "export SOURCE_DATE_EPOCH=1700000000");
    ASSERT_EQ(run.status, 0) << run.err;
  }
  EXPECT_EQ(ReadFile(first), ReadFile(second));

  const fs::path text = dir_ / "pages.txt";
  // pdftotext must be installed; -layout keeps each footer on one line of the text.
  ASSERT_EQ(std::system(("pdftotext -layout " + Quote(first.string()) + " " +
                         Quote(text.string())).c_str()),
            0);
  const std::string printed = ReadFile(text);
  std::vector<std::string> footers;
  // Each line holding "Página " is kept from there on. The k-th footer must read "Página k+1 de
  // N", which proves every page appears once and in order.
  for (const std::string& line : Result::Split(printed)) {
    const size_t at = line.find("Página ");
    if (at != std::string::npos) footers.push_back(line.substr(at));
  }
  ASSERT_GT(footers.size(), 10u);
  const std::string total = std::to_string(footers.size());
  for (size_t k = 0; k < footers.size(); ++k) {
    EXPECT_EQ(footers[k], "Página " + std::to_string(k + 1) + " de " + total);
  }
  size_t from = 0;
  // Each row is looked for from the previous match onward, so rows out of order or missing fail; "
  // de teste" keeps "Linha 1" from matching "Linha 10".
  for (int i = 1; i <= kRows; ++i) {
    const size_t at = printed.find("Linha " + std::to_string(i) + " de teste", from);
    ASSERT_NE(at, std::string::npos) << "row " << i;
    from = at;
  }
}

// stdout and stderr on one terminal: the error appears once, on stderr.
TEST_F(ReportHostTest, TextRenderingLeavesTheErrorToStandardErrorOnOneTerminal) {
  const std::string host = (build_dir_ / "bin" / "report-host").string();
  const std::string plugins = (build_dir_ / "test-plugins").string();
  int terminal = -1;
  // forkpty makes a pseudo-terminal the child's standard input, output and error, so both outputs
  // are one terminal. When none is available the test is skipped; 127 marks an exec that failed.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) GTEST_SKIP() << "no pseudo-terminal here";
  if (child == 0) {
    execl(host.c_str(), host.c_str(), "--plugin-dir", plugins.c_str(), "--database",
          database_.c_str(), "FrameProbeReport", "pModo=erro", "pMensagem=Código 7 inválido",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string screen;
  char buffer[4096];
  // Reads the terminal until read returns 0 or an error, which happens once the child has gone.
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) screen.append(buffer, n);
  close(terminal);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string message = "Código 7 inválido";
  const size_t first = screen.find(message);
  ASSERT_NE(first, std::string::npos) << screen;
  // The message must appear on the screen once only, not from both the rendering and the host.
  EXPECT_EQ(screen.find(message, first + 1), std::string::npos) << screen;

  // Into a pipe or a file the rendering keeps it.
  Result piped = ProbeHost({"--database", database_, "FrameProbeReport", "pModo=erro",
                            "pMensagem=Código 7 inválido"});
  EXPECT_NE(piped.out.find(message), std::string::npos) << piped.out;
}

}  // namespace
