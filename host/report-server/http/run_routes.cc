#include "host/report-server/http/run_routes.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "host/report-server/http/download_name.h"
#include "host/report-server/http/http_json.h"
#include "host/report-server/http/pages/day_range.h"
#include "host/report-server/http/pages/pages.h"
#include "host/report-server/http/pages/run_pages.h"
#include "host/report-server/ops/portal_metrics.h"
#include "host/report-server/http/refusal_status.h"
#include "host/report-server/http/request_audit.h"
#include "host/report-server/http/stream_slots.h"
#include "host/report-server/store/runs.h"

namespace reportserver {

namespace {

using nlohmann::json;
using httplib::Request;
using httplib::Response;

// The longest report name the run history keeps.
constexpr size_t kMostReportName = 100;

// Runs on one page of "Meus relatórios".
constexpr size_t kHistoryPage = 50;

// A kept document goes out in pieces of this size, read from disk as the
// client takes them: the memory a download holds does not grow with it.
constexpr size_t kDownloadPiece = 64 * 1024;

void SendDocument(Response& res, std::shared_ptr<DocumentFile> file, const char* media) {
  res.set_content_provider(
      static_cast<size_t>(file->Size()), media,
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        std::vector<char> piece(std::min(length, kDownloadPiece));
        const long n = file->Read(offset, piece.data(), piece.size());
        // A document cut short on disk ends the connection rather than
        // sending fewer bytes than announced.
        if (n <= 0) return false;
        return sink.write(piece.data(), static_cast<size_t>(n));
      });
}

// The run when the caller may see it; otherwise answers 404 and gives null.
std::shared_ptr<Run> VisibleRun(Runner& runner, auth::HttpGate& gate, const Request& req, Response& res) {
  auto run = runner.Find(req.matches[1]);
  auto caller = gate.CallerOf(req);
  if (!run || !caller || !store::RunStore::Visible(caller->Scope(), run->Record())) {
    SendError(res, 404, "execução desconhecida");
    return nullptr;
  }
  return run;
}

// What "Meus relatórios" was asked for: report, person (for those who see
// other people's runs), period and page.
RunsView HistoryAsk(const Catalogue& catalogue, const auth::Caller& caller, const Request& req) {
  RunsView view;
  view.person_filter = caller.role != store::Role::kAtendente;
  view.report = req.get_param_value("relatorio");
  if (view.person_filter) view.user = req.get_param_value("pessoa");
  view.from = req.get_param_value("de");
  view.until = req.get_param_value("ate");
  const std::string page = req.get_param_value("pagina");
  if (!page.empty() && page.size() <= 6 && page.find_first_not_of("0123456789") == std::string::npos) {
    view.page = std::max<int64_t>(1, std::stoll(page));
  }
  for (const auto& report : catalogue.Reports()) view.reports.emplace_back(report->name, report->title);
  std::sort(view.reports.begin(), view.reports.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  return view;
}

void AnswerList(Runner& runner, auth::HttpGate& gate, store::Store& portal_store, const Request& req,
                Response& res) {
  auto caller = gate.CallerOf(req);
  if (!caller) return SendError(res, 401, "acesso negado");
  size_t limit = 100;
  if (req.has_param("limit")) {
    try {
      limit = static_cast<size_t>(std::stoul(req.get_param_value("limit")));
    } catch (const std::exception&) {
      // Not a number: the person is told so.
      return SendError(res, 400, "limit deve ser um número");
    }
  }
  const std::string report = req.get_param_value("report");
  if (report.size() > kMostReportName) return SendError(res, 400, "relatório inválido: nome longo demais");
  json list = json::array();
  for (const auto& record :
       store::RunStore(portal_store).List(caller->Scope(), report, std::min<size_t>(limit, 1000))) {
    auto run = runner.Find(record);
    if (run) list.push_back(runner.StateOf(*run));
  }
  SendJson(res, 200, list);
}

// "Meus relatórios": the caller's runs (or those their role sees) by
// report, person and period, a page at a time.
void AnswerHistory(Catalogue& catalogue, Runner& runner, auth::HttpGate& gate, store::Store& portal_store,
                   const std::string& zone, const Request& req, Response& res) {
  auto caller = gate.CallerOf(req);
  if (!caller) return SendError(res, 401, "acesso negado");
  RunsView view = HistoryAsk(catalogue, *caller, req);
  const DayRange range = ReadDayRange(view.from, view.until, zone);
  view.problem = range.problem;
  json list = json::array();
  if (view.problem.empty()) {
    const store::RunFilter filter{view.report, view.user, range.from_ms, range.before_ms};
    auto records = store::RunStore(portal_store)
                       .Find(caller->Scope(), filter, static_cast<size_t>(view.page - 1) * kHistoryPage,
                             kHistoryPage + 1);
    view.more = records.size() > kHistoryPage;
    if (view.more) records.pop_back();
    for (const auto& record : records) {
      auto run = runner.Find(record);
      if (!run) continue;
      json state = runner.StateOf(*run);
      state["sizes"] = run->DocumentSizes();
      list.push_back(std::move(state));
    }
  }
  res.status = view.problem.empty() ? 200 : 400;
  res.set_content(RunsPage(list, zone, view), "text/html; charset=utf-8");
}

// One followed run's stream. A run another instance runs is read from the
// store as it goes.
struct Stream {
  std::shared_ptr<Run> run;
  size_t seen = 0;
  std::optional<Progress> last;
  // Counted open from here until the provider lets go of it.
  explicit Stream(std::shared_ptr<Run> followed) : run(std::move(followed)) {
    PortalMetrics().Add(kStreamsOpen, {}, 1);
  }
  ~Stream() { PortalMetrics().Add(kStreamsOpen, {}, -1); }
};

// Adds to `chunk` the progress events not sent yet.
void AddProgress(Stream& stream, const std::vector<Progress>& events, std::string& chunk) {
  for (const Progress& p : events) {
    if (stream.last && stream.last->current == p.current && stream.last->total == p.total && stream.seen == 0) {
      continue;
    }
    chunk += "event: progress\ndata: " + DumpJson({{"current", p.current}, {"total", p.total}}) + "\n\n";
    stream.last = p;
  }
}

// Sends what happened to the run since the last call, waiting half a second
// at most; false when the client went away.
bool SendProgress(Runner& runner, Stream& stream, const std::string& id, httplib::DataSink& sink) {
  std::string chunk;
  bool finished = false;
  auto events = stream.run->NextEvents(stream.seen, &finished, std::chrono::milliseconds(500));
  AddProgress(stream, events, chunk);
  stream.seen += events.size();
  if (!finished && events.empty()) {
    auto fresh = runner.Find(id);
    if (fresh && fresh != stream.run) {
      stream.run = fresh;
      stream.seen = 0;
      auto latest = fresh->NextEvents(0, &finished, std::chrono::milliseconds(0));
      if (!latest.empty()) AddProgress(stream, {latest.back()}, chunk);
      stream.seen = latest.size();
    }
  }
  if (finished) {
    // Whatever came in with the end is sent before it.
    auto rest = stream.run->NextEvents(stream.seen, &finished, std::chrono::milliseconds(0));
    AddProgress(stream, rest, chunk);
    chunk += "event: end\ndata: " + DumpJson(stream.run->State()) + "\n\n";
    sink.write(chunk.data(), chunk.size());
    sink.done();
    return true;
  }
  // Something goes out at least every half second: a write to a client
  // that went away fails, which ends the stream and frees its slot and its
  // worker.
  if (chunk.empty()) chunk = ": waiting\n\n";
  return sink.write(chunk.data(), chunk.size());
}

void AnswerEvents(Runner& runner, auth::HttpGate& gate, StreamSlots& slots, const Request& req, Response& res) {
  auto run = VisibleRun(runner, gate, req, res);
  if (!run) return;
  auto caller = gate.CallerOf(req);
  // Held by the stream's provider: given back when the response is done
  // with, whether the run ended or the client went away.
  std::shared_ptr<StreamSlot> slot = slots.Take(caller ? caller->user : "");
  if (!slot) {
    return SendError(res, 429,
                     "muitos acompanhamentos abertos: feche outra página de acompanhamento ou aguarde "
                     "o fim de uma execução");
  }
  // Each event goes out as it happens, through any proxy.
  res.set_header("Cache-Control", "no-cache");
  res.set_header("X-Accel-Buffering", "no");
  auto stream = std::make_shared<Stream>(run);
  res.set_chunked_content_provider(
      "text/event-stream", [&runner, stream, id = run->Id(), slot](size_t, httplib::DataSink& sink) {
        return SendProgress(runner, *stream, id, sink);
      });
}

void AnswerDocument(Catalogue& catalogue, Runner& runner, auth::HttpGate& gate, store::Store& portal_store,
                    const Request& req, Response& res) {
  auto run = VisibleRun(runner, gate, req, res);
  if (!run) return;
  const std::string extension = req.matches[2];
  auto type = DocumentTypes().find(extension);
  if (type == DocumentTypes().end()) return SendError(res, 404, "formato desconhecido");
  const std::string target = run->Report() + "-" + run->Id() + "." + extension;
  try {
    auto file = runner.Document(run, extension);
    try {
      AuditRequest(portal_store, gate, req, "download", target, "entregue");
    } catch (const std::exception& e) {
      return SendError(res, 503, std::string("o documento não foi entregue: não foi possível registrar o "
                                             "acesso na auditoria: ") + e.what());
    }
    const ReportEntry* report = catalogue.Find(run->Report());
    const std::string file_name = report ? DownloadName(report->layout, run->Params(), extension)
                                         : run->Report() + "." + extension;
    // ?inline=1 shows the document in the browser (to print it) instead of saving it.
    const bool attachment = type->second.attachment && !req.has_param("inline");
    res.set_header("Content-Disposition",
                   std::string(attachment ? "attachment" : "inline") + "; filename=\"" + file_name + "\"");
    if (extension == "html") {
      // The document is shown inside the portal's page, never run. To be
      // printed (?print=1) it keeps the portal's origin, so that the page
      // may call its print(); scripts stay off either way.
      res.set_header("Content-Security-Policy",
                     std::string(req.has_param("print") ? "sandbox allow-same-origin allow-modals" : "sandbox") +
                         "; default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'self'");
    }
    SendDocument(res, std::move(file), type->second.media);
  } catch (const Refusal& e) {
    AuditRequestOrTell(portal_store, gate, req, "download", target,
                       std::to_string(StatusOf(e.kind())) + " " + e.what());
    SendError(res, StatusOf(e.kind()), e.what());
  }
}

}  // namespace

void InstallRunRoutes(httplib::Server& http, Catalogue& catalogue, Runner& runner, auth::HttpGate& gate,
                      store::Store& store, const std::string& zone) {
  http.Get("/api/runs", [&runner, &gate, &store](const Request& req, Response& res) {
    AnswerList(runner, gate, store, req, res);
  });
  http.Get(R"(/api/runs/([0-9a-f]+))", [&runner, &gate](const Request& req, Response& res) {
    auto run = VisibleRun(runner, gate, req, res);
    if (!run) return;
    SendJson(res, 200, runner.StateOf(*run));
  });
  http.Delete(R"(/api/runs/([0-9a-f]+))", [&runner, &gate, &store](const Request& req, Response& res) {
    auto run = VisibleRun(runner, gate, req, res);
    if (!run) return;
    runner.Cancel(*run);
    json state = runner.StateOf(*run);
    AuditRequestOrTell(store, gate, req, "cancel", run->Report() + " " + run->Id(),
                       state["state"].get<std::string>());
    SendJson(res, 200, state);
  });
  http.Get(R"(/runs/([0-9a-f]+))", [&runner, &gate, zone](const Request& req, Response& res) {
    auto run = runner.Find(req.matches[1]);
    auto caller = gate.CallerOf(req);
    if (!run || !caller || !store::RunStore::Visible(caller->Scope(), run->Record())) {
      res.status = 404;
      return res.set_content(NotFoundPage("Não há execução sua com este número."), "text/html; charset=utf-8");
    }
    res.set_content(RunPage(runner.StateOf(*run), zone), "text/html; charset=utf-8");
  });
  http.Get("/runs", [&catalogue, &runner, &gate, &store, zone](const Request& req, Response& res) {
    AnswerHistory(catalogue, runner, gate, store, zone, req, res);
  });
  auto slots = StreamSlots::Make(kStreamsPerPerson, kStreamsInAll);
  http.Get(R"(/api/runs/([0-9a-f]+)/events)", [&runner, &gate, slots](const Request& req, Response& res) {
    AnswerEvents(runner, gate, *slots, req, res);
  });
  http.Get(R"(/api/runs/([0-9a-f]+)/output\.([a-z]+))",
           [&catalogue, &runner, &gate, &store](const Request& req, Response& res) {
             AnswerDocument(catalogue, runner, gate, store, req, res);
           });
}

}  // namespace reportserver
