/*
 * Checks the renderings a report feeds, and the wrappers around them, by driving a TnrwReport
 * through the calls a plug-in makes and comparing what comes out. The JSONL trace is compared byte
 * for byte, the text rendering line by line, and the HTML rendering by the pieces it must and must
 * not contain. The progress bar wrapper is checked against a recording sink fed the same run
 * directly, and the recording sink by its lines and stored events. Most tests share TwoCountries
 * as the DataSet and SmallRun as a sequence of calls.
 */
#include "host/printworks/sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "host/printworks/progress_bar.h"
#include "host/printworks/report.h"
#include "host/vcl/client_dataset.h"

namespace printworks {
namespace {

// Two rows, the second with a null name; First() leaves the cursor on row 1, so the first section
// printed sees CODIGOPAIS 1 and NOMEPAIS Brasil.
std::unique_ptr<vcl::TClientDataSet> TwoCountries() {
  auto ds = std::make_unique<vcl::TClientDataSet>();
  ds->AddField("CODIGOPAIS", vcl::TFieldType::ftInteger);
  ds->AddField("NOMEPAIS", vcl::TFieldType::ftString);
  ds->AppendRow();
  ds->SetInteger(0, 1);
  ds->SetString(1, "Brasil");
  ds->AppendRow();
  ds->SetInteger(0, 2);  // NOMEPAIS stays null
  ds->First();
  return ds;
}

// A small run touching every event of the trace.
void SmallRun(TnrwReport& report) {
  TnpqPowerParam& params = report.GetParams();
  // The quote and backslash in the value make the JSONL rendering show its escaping.
  params.SetValues("pNome", "Ana \"A\"\\B");
  report.RepPrintSection(8);
  report.CSLShowProgress(1, 2);
  report.SetDelphiObjCaption("oTexto", "linha 1\r\nlinha 2");
  // Differs from pNome only in case; the section that follows lists PNOME alone, so this set
  // replaces the earlier value rather than adding a second one.
  params.SetValues("PNOME", "");
  // Moves to the second row, so section 9 sees CODIGOPAIS 2 with a null NOMEPAIS; without a
  // DataSet that section has no row.
  if (report.DataSet()) report.DataSet()->Next();
  report.RepPrintSection(9);
  report.CSLShowProgress(2, 2);
  report.RepEndOfPage(true);
  report.RepEndOfPage(false);  // no event: only true ends the page
}

TEST(JsonlSink, WritesEveryEventExactly) {
  TnrwReport report;
  // An item with choices: the form event shows the chosen option's text, Nome for value 1.
  report.GetParams().AddItem("pOrdenar", "Ordem", "1", {{"0", "Código"}, {"1", "Nome"}});
  // A disabled control is reported with enabled false in the form event.
  report.GetParams().AddItem("pDesde", "Desde", "").Control().SetEnabled(false);
  report.SetDataSet(TwoCountries());
  std::ostringstream out;
  auto sink = MakeJsonlSink(out);
  report.SetSink(sink.get());
  SmallRun(report);
  // The error and form events have no report call here, so they go to the sink directly.
  sink->OnError("Falhou\nde vez");
  sink->OnForm(report.GetParams());
  sink->Finish();
  // One JSON object per line, in call order; each section carries the printed values at that
  // moment and the current row, with the null NOMEPAIS written as an empty text.
  EXPECT_EQ(out.str(),
            R"({"event":"set","name":"pNome","value":"Ana \"A\"\\B"})" "\n"
            R"({"event":"section","section":8,"params":{"pNome":"Ana \"A\"\\B"},"row":{"CODIGOPAIS":"1","NOMEPAIS":"Brasil"}})" "\n"
            R"({"event":"progress","current":1,"total":2})" "\n"
            R"({"event":"caption","object":"oTexto","text":"linha 1\r\nlinha 2"})" "\n"
            R"({"event":"set","name":"PNOME","value":""})" "\n"
            R"({"event":"section","section":9,"params":{"PNOME":""},"row":{"CODIGOPAIS":"2","NOMEPAIS":""}})" "\n"
            R"({"event":"progress","current":2,"total":2})" "\n"
            R"({"event":"page_end"})" "\n"
            R"({"event":"error","message":"Falhou\nde vez"})" "\n"
            R"({"event":"form","controls":[{"name":"pOrdenar","text":"Nome","value":"1","enabled":true},{"name":"pDesde","text":"","value":"","enabled":false}]})" "\n");
}

TEST(JsonlSink, LeavesOutRowWithoutDataSetAndKeepsTextValid) {
  TnrwReport report;
  std::ostringstream out;
  auto sink = MakeJsonlSink(out);
  report.SetSink(sink.get());
  report.GetParams().SetValues("pX", std::string("a\x01\tb\xE9", 5));  // control chars, Latin-1 byte
  report.RepPrintSection(10);
  sink->Finish();
  EXPECT_EQ(out.str(),
            R"({"event":"set","name":"pX","value":"a\u0001\tbé"})" "\n"
            R"({"event":"section","section":10,"params":{"pX":"a\u0001\tbé"}})" "\n");
}

TEST(JsonlSink, FlushesLargeRunsCompletely) {
  TnrwReport report;
  std::ostringstream out;
  auto sink = MakeJsonlSink(out);
  report.SetSink(sink.get());
  // 20000 sets and 20000 sections give 40000 lines; the last section must be in the text once
  // Finish has returned.
  for (int i = 1; i <= 20000; ++i) {
    report.GetParams().SetValues("pN", std::to_string(i));
    report.RepPrintSection(8);
  }
  sink->Finish();
  const std::string text = out.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 40000);
  EXPECT_NE(text.find(R"({"event":"section","section":8,"params":{"pN":"20000"}})" "\n"),
            std::string::npos);
}

// Section 8 is a row of columns (two fields and an object), section 9 a lines band with one
// caption: value line per item, and pNomeEmpresa heads each page.
TnLayout CountryLayout() {
  return TnLayout::Parse(R"({
    "title": "Países",
    "heading": ["pNomeEmpresa"],
    "sections": {
      "8": {"items": [{"field": "CODIGOPAIS", "caption": "Código", "width": 6, "align": "right"},
                      {"field": "NOMEPAIS", "caption": "Nome", "width": 10},
                      {"object": "oTexto", "caption": "Obs"}]},
      "9": {"style": "lines", "items": [{"object": "oTexto", "caption": "Texto"},
                                         {"text": "Fim"}]}
    }})");
}

TEST(TextSink, PrintsPagesWithHeadingCaptionsColumnsAndRules) {
  TnrwReport report;
  report.SetDataSet(TwoCountries());
  std::ostringstream out;
  auto sink = MakeTextSink(out, CountryLayout());
  report.SetSink(sink.get());
  report.GetParams().SetValues("pNomeEmpresa", "0001 Imobiliária");
  // Printed before the caption is set, so the first row's Obs cell is empty.
  report.RepPrintSection(8);
  report.SetDelphiObjCaption("oTexto", "um\r\ndois");
  report.DataSet()->Next();
  report.RepPrintSection(8);
  report.RepPrintSection(9);
  report.RepEndOfPage(true);
  report.RepPrintSection(8);
  sink->Finish();
  const std::string rule(80, '-');
  // Columns sit their width plus two spaces apart: Código (6) + 2 puts Nome at 8 and Nome (10) + 2
  // puts Obs at 20; RepEndOfPage(true) closes the page with an 80-dash rule and the next section
  // opens a new page repeating title, heading and column captions.
  EXPECT_EQ(out.str(),
            "Países\n"
            "======\n"
            "0001 Imobiliária\n"
            "\n"
            "Código  Nome        Obs\n"
            "-----------------------\n"
            "     1  Brasil\n"
            "     2              um\n"
            "                    dois\n"
            "Texto: um\n"
            "       dois\n"
            "Fim\n" + rule + "\n"
            "\n"
            "Países\n"
            "======\n"
            "0001 Imobiliária\n"
            "\n"
            "Código  Nome        Obs\n"
            "-----------------------\n"
            "     2              um\n"
            "                    dois\n" + rule + "\n");
}

// A layout with no sections: section 8 is undescribed and prints each value as name: value, two
// spaces apart, with a line break shown as " / ".
TEST(TextSink, UndescribedSectionsShowEveryPrintedValue) {
  TnrwReport report;
  std::ostringstream out;
  TnLayout layout;
  layout.title = "Probe";
  auto sink = MakeTextSink(out, layout);
  report.SetSink(sink.get());
  report.GetParams().SetValues("pA", "1");
  report.GetParams().SetValues("pB", "x\r\ny");
  report.RepPrintSection(8);
  sink->Finish();
  EXPECT_EQ(out.str(), "Probe\n=====\n\npA: 1  pB: x / y\n" + std::string(80, '-') + "\n");
}

// A text's line breaks print alike whether written CR LF, CR or LF; a break
// at its very end is dropped once there is a CR in it.
TEST(TextSink, LineBreaksPrintAlikeInEveryForm) {
  TnLayout layout = TnLayout::Parse(R"({
    "sections": {"9": {"style": "lines", "items": [{"param": "pTexto", "caption": "Obs"}]}}})");
  auto print = [&](const std::string& value) {
    TnrwReport report;
    std::ostringstream out;
    auto sink = MakeTextSink(out, layout);
    report.SetSink(sink.get());
    report.GetParams().SetValues("pTexto", value);
    report.RepPrintSection(9);
    sink->Finish();
    return out.str();
  };
  // The cases pin the edges: "a\r\n\r\n" loses only its last break and matches "a\n", "\r\ra"
  // keeps two breaks, and "a\n\rb" counts LF then CR as two breaks, not as one pair.
  const struct {
    std::string value, same_as;
  } cases[] = {
      {"a\r\nb", "a\nb"},          {"a\rb\r\n\r\nc", "a\nb\n\nc"}, {"a\r\n", "a"},
      {"a\r\n\r\n", "a\n"},      {"\r", ""},                 {"\r\n", ""},
      {"a\nb\r", "a\nb"},          {"\r\ra", "\n\na"},         {"a\n\rb", "a\n\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(print(c.value), print(c.same_as)) << c.value;
}

TEST(TextSink, FooterShowsTheValuesTheReportEndsWith) {
  TnrwReport report;
  std::ostringstream out;
  TnLayout layout = TnLayout::Parse(R"({
    "title": "Saldo",
    "sections": {"8": {"items": [{"param": "pLinha", "width": 5}]}},
    "footer": {"items": [{"param": "pTotal", "width": 5}, {"param": "pGeral"}]}})");
  auto sink = MakeTextSink(out, layout);
  report.SetSink(sink.get());
  report.GetParams().SetValues("pLinha", "a");
  report.GetParams().SetValues("pTotal", "1");
  report.RepPrintSection(8);
  // The footer is drawn at Finish, so it shows Total, not the 1 in force when the section printed;
  // pTotal's width 5 plus two spaces puts 14 at column 7.
  report.GetParams().SetValues("pTotal", "Total");  // set after the last section
  report.GetParams().SetValues("pGeral", "14");
  sink->Finish();
  EXPECT_EQ(out.str(), "Saldo\n=====\n\na\nTotal  14\n" + std::string(80, '-') + "\n");

  // Nothing printed: no page, so no footer either.
  std::ostringstream empty;
  // A sink fed only a set, with no section printed, so no page is opened.
  auto empty_sink = MakeHtmlSink(empty, layout, {});
  empty_sink->OnSet("pTotal", "Total");
  empty_sink->Finish();
  EXPECT_EQ(empty.str().find("Total"), std::string::npos);
}

// Each band is built in buffers the band before used: a long band followed
// by shorter ones must leave nothing of itself behind.
TEST(TextSink, WrapsWordsAndDrawsSignaturesBandAfterBand) {
  TnrwReport report;
  std::ostringstream out;
  TnLayout layout = TnLayout::Parse(R"({
    "sections": {
      "8": {"items": [{"param": "pA", "width": 3}, {"param": "pTexto", "width": 10, "wrap": true}]},
      "9": {"style": "lines", "items": [{"signature": "{pNome}\nLocador"}]}}})");
  auto sink = MakeTextSink(out, layout);
  report.SetSink(sink.get());
  TnpqPowerParam& params = report.GetParams();
  params.SetValues("pA", "1");
  // Width 10 from column 5 (pA's 3 plus two spaces): the double space prints as one, "um texto"
  // fills 8 of the 10, and the \n forces fim onto its own line.
  params.SetValues("pTexto", "um  texto longo demais\nfim");
  report.RepPrintSection(8);
  params.SetValues("pA", "2");
  params.SetValues("pTexto", "curto");
  report.RepPrintSection(8);
  // A word longer than the column is not cut; it takes a line of its own and pushes the column's
  // width.
  params.SetValues("pTexto", "palavra_sem_fim x");
  report.RepPrintSection(8);
  params.SetValues("pNome", "Ana");
  // Section 9 is printed twice so that the second signature, with the shorter name, is built in
  // the buffers the first one used.
  report.RepPrintSection(9);
  params.SetValues("pNome", "Bia");
  report.RepPrintSection(9);
  sink->Finish();
  EXPECT_EQ(out.str(),
            "\n"  // no title: the page opens with its blank line
            "1    um texto\n"
            "     longo\n"
            "     demais\n"
            "     fim\n"
            "2    curto\n"
            "2    palavra_sem_fim\n"
            "     x\n"
            "\n\n" + std::string(80, '_') + "\nAna\nLocador\n"  // the page's width
            "\n\n" + std::string(80, '_') + "\nBia\nLocador\n" +
            std::string(80, '-') + "\n");
}

// A wrapped line of accented words is as wide as its characters: the column
// after it starts where the grid puts it.
TEST(TextSink, WrappedLinesAreMeasuredInCharacters) {
  TnrwReport report;
  std::ostringstream out;
  TnLayout layout = TnLayout::Parse(R"({
    "sections": {
      "8": {"items": [{"param": "pTexto", "width": 10, "wrap": true}, {"param": "pB", "width": 1}]}}})");
  auto sink = MakeTextSink(out, layout);
  report.SetSink(sink.get());
  // "ação é boa" is 10 characters but more bytes in UTF-8; the leading space is dropped and x
  // starts at column 12, as with plain letters.
  report.GetParams().SetValues("pTexto", " ação é boa demais");
  report.GetParams().SetValues("pB", "x");
  report.RepPrintSection(8);
  sink->Finish();
  EXPECT_EQ(out.str(), "\nação é boa  x\ndemais\n" + std::string(80, '-') + "\n");
}

TEST(HtmlSink, EscapesTextsShadesListedSectionsAndBreaksPages) {
  TnrwReport report;
  report.SetDataSet(TwoCountries());
  std::ostringstream out;
  TnLayout layout = CountryLayout();
  layout.title = "A & <B>";
  // Section 8 is listed for shading: of the three rows it prints, the second carries zebra;
  // section 9 is not listed.
  auto sink = MakeHtmlSink(out, layout, {8});
  report.SetSink(sink.get());
  report.GetParams().SetValues("pNomeEmpresa", "<script>alert('x')</script>");
  report.RepPrintSection(8);
  report.RepPrintSection(8);
  report.RepPrintSection(8);
  report.SetDelphiObjCaption("oTexto", "a\r\n\"b\"");
  report.RepPrintSection(9);
  report.RepEndOfPage(true);
  sink->Finish();
  const std::string html = out.str();
  EXPECT_NE(html.find("<title>A &amp; &lt;B&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  const auto first = html.find("<tr class=\"row s8\">");
  const auto second = html.find("<tr class=\"row s8 zebra\">");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_NE(html.find("<tr class=\"row s9\">"), std::string::npos);  // not listed: no shade
  // The caption's CR LF becomes <br> and its quotes &quot;, so text never reaches the page as
  // markup.
  EXPECT_NE(html.find("Texto: a<br>"), std::string::npos);
  EXPECT_NE(html.find("&quot;b&quot;"), std::string::npos);
  EXPECT_NE(html.find("class=\"page-end\""), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
}

// Each run of rows under column headings is a table whose <thead> holds
// the headings and the group line kept with them, so that a browser's print
// repeats both on top of every page the rows continue on; a kept line that
// no heading follows stays a row, marked not to end a page.
TEST(HtmlSink, PutsColumnHeadingsAndTheirGroupLineInATableHead) {
  TnrwReport report;
  std::ostringstream out;
  TnLayout layout = TnLayout::Parse(R"({"columns": [{"name": "a", "caption": "Col A", "width": 10}],
      "sections": {"12": {"keep_with_next": true, "items": [{"param": "G", "column": "a"}]},
                   "8": {"headings": "run", "items": [{"param": "R", "column": "a"}]}}})");
  auto sink = MakeHtmlSink(out, layout, {});
  report.SetSink(sink.get());
  TnpqPowerParam& params = report.GetParams();
  // Each group line is kept with the headings that follow it, so it goes into that table's
  // <thead>; the closing Resumo line has no heading after it and stays a row in <tbody>, still
  // marked kn.
  for (const char* group : {"Grupo 1", "Grupo 2"}) {
    params.SetValues("G", group);
    report.RepPrintSection(12);
    params.SetValues("R", std::string("linha de ") + group);
    report.RepPrintSection(8);
  }
  params.SetValues("G", "Resumo");
  report.RepPrintSection(12);
  sink->Finish();
  const std::string html = out.str();
  const std::string head =
      "<thead>\n<tr class=\"row s12 kn\"><td>Grupo 2</td></tr>\n"
      "<tr class=\"h s8 b rb kn\"><th>Col A</th></tr>\n</thead>\n<tbody>\n"
      "<tr class=\"row s8\"><td>linha de Grupo 2</td></tr>\n"
      "<tr class=\"row s12 kn\"><td>Resumo</td></tr>\n</tbody>";
  EXPECT_NE(html.find(head), std::string::npos) << html;
  EXPECT_NE(html.find("<thead>\n<tr class=\"row s12 kn\"><td>Grupo 1</td>"), std::string::npos);
  EXPECT_NE(html.find("thead{display:table-header-group"), std::string::npos);
}

// The bar wraps a rendering: every event reaches the rendering unchanged, the
// bar is drawn only when asked for and is gone before the rendering ends.
TEST(ProgressBarSink, PassesEveryEventOnAndErasesItsBarBeforeTheEnd) {
  // Run once with the bar off and once on; both must pass the same events through, only the screen
  // output differs.
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    // A temporary file stands in for the screen so what the bar draws can be read back.
    std::FILE* screen = std::tmpfile();
    if (!screen) GTEST_SKIP() << "no temporary file here";
    // direct is fed the run with no wrapper, wrapped through the bar, so their lines show whether
    // the wrapper changes any event.
    TnRecordingSink direct, wrapped;
    {
      TnrwReport report;
      report.SetDataSet(TwoCountries());
      report.SetSink(&direct);
      SmallRun(report);
    }
    {
      TnrwReport report;
      report.SetDataSet(TwoCountries());
      TnProgressBarSink bar(wrapped, screen, terminal);
      report.SetSink(&bar);
      report.CSLShowProgress(0, 2);  // drawn: not the last record
      SmallRun(report);
      bar.OnError("falhou");
      bar.Finish();
    }
    // The wrapped run has one progress event before SmallRun and one error after it, so both are
    // added to the direct run's lines.
    std::vector<std::string> expected = direct.Lines();
    expected.insert(expected.begin(), "progress 0/2");
    expected.push_back("error falhou");
    EXPECT_EQ(wrapped.Lines(), expected);

    std::rewind(screen);
    std::string drawn;
    for (int c; (c = std::fgetc(screen)) != EOF;) drawn += static_cast<char>(c);
    std::fclose(screen);
    if (!terminal) {
      // With the bar off nothing is written at all, even to a file.
      EXPECT_EQ(drawn, "");
    } else {
      EXPECT_NE(drawn.find("(0/2)"), std::string::npos) << drawn;
      // The text ends with a carriage return and the terminal's erase-line sequence, so no bar
      // stays on screen.
      EXPECT_EQ(drawn.substr(drawn.size() - 5), "\r\033[2K") << "the bar ends erased";
    }
  }
}

TEST(RecordingSink, RecordsEventsAndRows) {
  TnrwReport report;
  report.SetDataSet(TwoCountries());
  TnRecordingSink sink;
  report.SetSink(&sink);
  SmallRun(report);
  EXPECT_EQ(sink.Lines(), (std::vector<std::string>{
                              "set pNome=Ana \"A\"\\B", "section 8", "progress 1/2",
                              "caption oTexto=linha 1\r\nlinha 2", "set PNOME=", "section 9",
                              "progress 2/2", "page_end"}));
  using Values = std::vector<std::pair<std::string, std::string>>;
  // Events()[1] is the first section (event 0 is the set); the null field of row 2 is not checked
  // here.
  EXPECT_EQ(sink.Events()[1].row, (Values{{"CODIGOPAIS", "1"}, {"NOMEPAIS", "Brasil"}}));
  // Events()[5] is section 9: its params hold PNOME alone, the case-only rename having replaced
  // pNome.
  EXPECT_EQ(sink.Events()[5].params, (Values{{"PNOME", ""}}));
}

}  // namespace
}  // namespace printworks
