#include "host/report-server/http/server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "host/report-server/http/answer_headers.h"
#include "host/report-server/http/pages/audit_page.h"
#include "host/report-server/http/clerk_routes.h"
#include "host/report-server/http/pages/day_range.h"
#include "host/report-server/http/download_name.h"
#include "host/report-server/http/favourite_routes.h"
#include "host/report-server/http/pages/home_page.h"
#include "host/report-server/http/http_json.h"
#include "host/report-server/forms/office_scope.h"
#include "host/report-server/auth/free_sql.h"
#include "host/report-server/http/ops_routes.h"
#include "host/report-server/http/refusal_status.h"
#include "host/report-server/http/portal_metrics.h"
#include "host/report-server/http/request_log.h"
#include "host/report-server/store/audit.h"
#include "host/report-server/store/runs.h"
#include "host/report-server/http/pages/pages.h"
#include "host/report-server/http/request_checks.h"
#include "host/report-server/runs/run_labels.h"
#include "host/report-server/http/pages/run_pages.h"
#include "host/report-server/http/stream_slots.h"
#include "host/report-server/runs/run_request.h"

namespace reportserver {

namespace {

using nlohmann::json;
using httplib::Request;
using httplib::Response;

// A state-changing request must come from this portal's own pages (or from
// a program that sends no Origin): a page elsewhere cannot make the browser
// send it, nor send JSON without asking first.
bool SameOrigin(const Request& req) {
  const std::string site = req.get_header_value("Sec-Fetch-Site");
  if (!site.empty() && site != "same-origin" && site != "none") return false;
  const std::string origin = req.get_header_value("Origin");
  const std::string host = req.get_header_value("Host");
  return origin.empty() || origin == "http://" + host || origin == "https://" + host;
}

// Answers 400 with `problem`: JSON to the API, a page to a browser.
void RefuseMalformed(const Request& req, Response& res, const std::string& problem) {
  if (req.path.rfind("/api/", 0) == 0) return SendError(res, 400, problem);
  res.status = 400;
  res.set_content(PageFrame("Endereço inválido", "<h1>Endereço inválido</h1><p>" + EscapeHtml(problem) +
                                                     "</p><p><a href=\"/\">Voltar à lista de relatórios</a></p>"),
                  "text/html; charset=utf-8");
}

// The longest report name the run history keeps.
constexpr size_t kMostReportName = 100;

bool IsJson(const Request& req) {
  const std::string type = req.get_header_value("Content-Type");
  return type.rfind("application/json", 0) == 0;
}

// Answers 400 and returns false when a free SQL condition among `edits`
// breaks its rule (auth/free_sql.h).
bool FreeSqlAccepted(const ReportEntry& report, const std::vector<hosting::Edit>& edits, Response& res) {
  const std::string problem = FreeSqlRefusal(report, edits);
  if (problem.empty()) return true;
  SendError(res, 400, problem);
  return false;
}

// The office rule's decision on `edits` for the caller, or nothing when
// their form raises (then answered: 409 for a closed control, else 400).
std::optional<OfficeDecision> Decide(Catalogue& catalogue, const ReportEntry& report,
                                     const OfficeScope& offices, std::vector<hosting::Edit> edits,
                                     Response& res) {
  try {
    return DecideOffice(catalogue, report, offices, std::move(edits));
  } catch (const hosting::ClosedControl& e) {
    SendError(res, 409, e.what());
  } catch (const std::exception& e) {
    SendError(res, 400, e.what());
  }
  return std::nullopt;
}

// Answers with the form after `edits` as the caller may have it (its office
// control a choice of the caller's offices), or why not.
void AnswerForm(Catalogue& catalogue, LookupSource& lookups, const ReportEntry& report,
                const OfficeScope& offices, std::vector<hosting::Edit> edits, Response& res) {
  auto decision = Decide(catalogue, report, offices, std::move(edits), res);
  if (!decision) return;
  if (decision->refusal) {
    std::vector<std::string> codes = offices;
    codes.push_back(decision->refused_office);
    return SendError(res, 403, NamedOfficeRefusal(offices, decision->refused_office,
                                                  OfficeNamesOf(lookups, codes)));
  }
  if (!store::AllOffices(offices) && HasOfficeControl(report)) {
    LimitOfficeChoices(decision->form, offices, OfficeNames(lookups, offices));
  }
  SendJson(res, 200, decision->form);
}

// The caller's latest runs the list page shows.
constexpr size_t kRecentRuns = 5;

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
std::shared_ptr<Run> VisibleRun(Runner& runner, auth::HttpGate& gate, const Request& req,
                                Response& res) {
  auto run = runner.Find(req.matches[1]);
  auto caller = gate.CallerOf(req);
  if (!run || !caller || !store::RunStore::Visible(caller->Scope(), run->Record())) {
    SendError(res, 404, "execução desconhecida");
    return nullptr;
  }
  return run;
}

// Writes the request's audit row; raises when the store does not take it.
// A run or a download is not given without its row.
void AppendAudit(store::Store& portal_store, auth::HttpGate& gate, const Request& req,
                 const std::string& action, const std::string& target, const std::string& outcome) {
  auto caller = gate.CallerOf(req);
  store::AuditTrail(portal_store).Append({store::NowMs(), caller ? caller->user : "", auth::ClientAddress(req),
                                          action, target, outcome});
}

// The row of something done already (a cancel) or refused: the answer
// goes either way.
void Audit(store::Store& portal_store, auth::HttpGate& gate, const Request& req, const std::string& action,
           const std::string& target, const std::string& outcome) {
  auto caller = gate.CallerOf(req);
  store::AuditTrail(portal_store).AppendOrTell({store::NowMs(), caller ? caller->user : "",
                                                auth::ClientAddress(req), action, target, outcome});
}

// /metrics shows the use of the store's pool of connections.
void ReportStorePoolOf(store::Store& portal_store) {
  SetStorePoolReporter([&portal_store] {
    const store::PoolFigures pool = portal_store.Pool();
    return StorePoolUse{static_cast<double>(pool.open), static_cast<double>(pool.in_use), pool.waited_seconds};
  });
}

// Runs on one page of "Meus relatórios".
constexpr size_t kHistoryPage = 50;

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

// The top of the list page for the caller: who they are and their latest runs.
std::string HomeTopOf(Runner& runner, auth::HttpGate& gate, store::Store& portal_store, const Request& req,
                      const std::string& zone) {
  auto caller = gate.CallerOf(req);
  json recent = json::array();
  if (!caller) return HomeTop("", "", recent, zone);
  try {
    // The person's own runs, whatever else their role lets them see.
    store::RunScope own = caller->Scope();
    own.role = store::Role::kAtendente;
    for (const auto& record : store::RunStore(portal_store).List(own, "", kRecentRuns)) {
      if (auto run = runner.Find(record)) recent.push_back(run->State());
    }
  } catch (const std::exception&) {
    // The list still shows; the latest runs are on "Meus relatórios".
  }
  return HomeTop(caller->user, store::RoleName(caller->role), recent, zone);
}

}  // namespace

void InstallRoutes(httplib::Server& http, Catalogue& catalogue, Runner& runner,
                   auth::HttpGate& gate, store::Store& portal_store, const ServerOptions& options) {
  http.set_payload_max_length(kMaxBody);

  const bool strict_transport = options.strict_transport;
  http.set_pre_routing_handler([&gate, strict_transport](const Request& req, Response& res) {
    BeginRequest(req, res);
    // Served over TLS: browsers are to come back over TLS only.
    if (strict_transport) res.set_header("Strict-Transport-Security", "max-age=31536000");
    if (gate.Refuse(req, res)) return httplib::Server::HandlerResponse::Handled;
    if (auto problem = MalformedRequest(req)) {
      RefuseMalformed(req, res, *problem);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method == "POST" || req.method == "DELETE" || req.method == "PATCH") {
      if (!SameOrigin(req)) {
        SendError(res, 403, "pedido recusado: origem diferente do portal");
        return httplib::Server::HandlerResponse::Handled;
      }
      const bool page_form = req.path == "/login" || req.path == "/logout";
      if ((req.method == "POST" || req.method == "PATCH") && !page_form && !IsJson(req)) {
        SendError(res, 400, "o corpo do pedido deve ser JSON (application/json)");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  http.set_post_routing_handler(AddAnswerHeaders);
  LogRequests(http);

  http.set_error_handler([](const Request& req, Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413) return SendError(res, 413, "pedido grande demais (limite de 1 MiB)");
    if (res.status == 404 && req.path.rfind("/api/", 0) != 0) {
      return res.set_content(NotFoundPage("Não há nada neste endereço."), "text/html; charset=utf-8");
    }
    if (res.status == 404) return SendError(res, 404, "não encontrado: " + req.path);
    SendError(res, res.status, "pedido inválido");
  });

  InstallOperationRoutes(http, gate, portal_store, {options.database, options.credentials});
  ReportStorePoolOf(portal_store);
  auto lookups = options.lookups ? options.lookups
                                 : std::make_shared<LookupSource>(options.database, options.credentials);
  InstallClerkRoutes(http, catalogue, gate, lookups, options.time_zone);
  InstallFavouriteRoutes(http, catalogue, gate, portal_store);

  http.Get("/", [&catalogue, &runner, &gate, &portal_store, zone = options.time_zone](const Request& req,
                                                                                    Response& res) {
    res.set_content(ListPage(catalogue, CallerFavourites(portal_store, gate, req),
                             HomeTopOf(runner, gate, portal_store, req, zone)),
                    "text/html; charset=utf-8");
  });
  http.Get("/static/home.js", [](const Request&, Response& res) {
    res.set_content(HomeJs(), "text/javascript; charset=utf-8");
  });
  http.Get("/static/portal.css", [](const Request&, Response& res) {
    res.set_content(PortalCss(), "text/css; charset=utf-8");
  });
  http.Get("/static/portal.js", [](const Request&, Response& res) {
    res.set_content(PortalJs(), "text/javascript; charset=utf-8");
  });
  gate.InstallRoutes(http);
  InstallAuditPage(http, gate, portal_store, options.time_zone);
  http.Get(R"(/reports/([A-Za-z0-9_]+))", [&catalogue](const Request& req, Response& res) {
    const ReportEntry* report = catalogue.Find(req.matches[1]);
    if (!report) {
      res.status = 404;
      return res.set_content(NotFoundPage("Não há relatório com este nome."), "text/html; charset=utf-8");
    }
    res.set_content(ReportPage(*report), "text/html; charset=utf-8");
  });

  http.Get("/api/reports", [&catalogue](const Request&, Response& res) {
    json list = json::array();
    for (const auto& report : catalogue.Reports()) {
      list.push_back({{"name", report->name}, {"title", report->title}, {"version", report->version}});
    }
    SendJson(res, 200, list);
  });
  http.Get(R"(/api/reports/([A-Za-z0-9_]+)/form)",
           [&catalogue, lookups, &gate](const Request& req, Response& res) {
    const ReportEntry* report = catalogue.Find(req.matches[1]);
    if (!report) return SendError(res, 404, "relatório desconhecido");
    AnswerForm(catalogue, *lookups, *report, CallerOffices(gate, req), {}, res);
  });
  http.Post(R"(/api/reports/([A-Za-z0-9_]+)/form)",
           [&catalogue, lookups, &gate](const Request& req, Response& res) {
    const ReportEntry* report = catalogue.Find(req.matches[1]);
    if (!report) return SendError(res, 404, "relatório desconhecido");
    std::string problem;
    auto edits = ParseEdits(req.body, "edits", problem);
    if (!edits) return SendError(res, 400, problem);
    if (!FreeSqlAccepted(*report, *edits, res)) return;
    AnswerForm(catalogue, *lookups, *report, CallerOffices(gate, req), std::move(*edits), res);
  });
  http.Post(R"(/api/reports/([A-Za-z0-9_]+)/runs)",
            [&catalogue, &runner, &gate, &portal_store, lookups](const Request& req, Response& res) {
              const ReportEntry* report = catalogue.Find(req.matches[1]);
              if (!report) return SendError(res, 404, "relatório desconhecido");
              std::string problem;
              auto params = ParseEdits(req.body, "params", problem);
              if (!params) return SendError(res, 400, problem);
              auto caller = gate.CallerOf(req);
              if (!caller) return SendError(res, 401, "acesso negado");
              RunRequest request = RequestRun(
                  catalogue, runner, *report, std::move(*params), *caller,
                  [&](const std::string& id) {
                    AppendAudit(portal_store, gate, req, "run", report->name + " " + id, "aceita");
                  },
                  lookups.get());
              if (!request.run) {
                if (request.status == 503) {
                  Audit(portal_store, gate, req, "run", report->name, "falhou: " + request.error);
                } else if (request.status == 403 || request.status == 429) {
                  Audit(portal_store, gate, req, "run", report->name, "recusada: " + request.error);
                }
                return SendError(res, request.status, request.error);
              }
              SendJson(res, 202, {{"id", request.run->Id()}});
            });

  http.Get("/api/runs", [&runner, &gate, &portal_store](const Request& req, Response& res) {
    auto caller = gate.CallerOf(req);
    if (!caller) return SendError(res, 401, "acesso negado");
    size_t limit = 100;
    if (req.has_param("limit")) {
      try {
        limit = static_cast<size_t>(std::stoul(req.get_param_value("limit")));
      } catch (const std::exception&) {
        return SendError(res, 400, "limit deve ser um número");
      }
    }
    const std::string report = req.get_param_value("report");
    if (report.size() > kMostReportName) return SendError(res, 400, "relatório inválido: nome longo demais");
    json list = json::array();
    for (const auto& record : store::RunStore(portal_store).List(caller->Scope(), report, std::min<size_t>(limit, 1000))) {
      auto run = runner.Find(record);
      if (run) list.push_back(runner.StateOf(*run));
    }
    SendJson(res, 200, list);
  });
  http.Get(R"(/api/runs/([0-9a-f]+))", [&runner, &gate](const Request& req, Response& res) {
    auto run = VisibleRun(runner, gate, req, res);
    if (!run) return;
    SendJson(res, 200, runner.StateOf(*run));
  });
  http.Delete(R"(/api/runs/([0-9a-f]+))", [&runner, &gate, &portal_store](const Request& req, Response& res) {
    auto run = VisibleRun(runner, gate, req, res);
    if (!run) return;
    runner.Cancel(*run);
    json state = runner.StateOf(*run);
    Audit(portal_store, gate, req, "cancel", run->Report() + " " + run->Id(), state["state"].get<std::string>());
    SendJson(res, 200, state);
  });
  http.Get(R"(/runs/([0-9a-f]+))", [&runner, &gate, zone = options.time_zone](const Request& req, Response& res) {
    auto run = runner.Find(req.matches[1]);
    auto caller = gate.CallerOf(req);
    if (!run || !caller || !store::RunStore::Visible(caller->Scope(), run->Record())) {
      res.status = 404;
      return res.set_content(NotFoundPage("Não há execução sua com este número."), "text/html; charset=utf-8");
    }
    res.set_content(RunPage(runner.StateOf(*run), zone), "text/html; charset=utf-8");
  });
  http.Get("/runs", [&catalogue, &runner, &gate, &portal_store, zone = options.time_zone](const Request& req,
                                                                                        Response& res) {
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
  });
  auto stream_slots = StreamSlots::Make(kStreamsPerPerson, kStreamsInAll);
  http.Get(R"(/api/runs/([0-9a-f]+)/events)", [&runner, &gate, stream_slots](const Request& req, Response& res) {
    auto run = VisibleRun(runner, gate, req, res);
    if (!run) return;
    auto caller = gate.CallerOf(req);
    // Held by the stream's provider: given back when the response is done
    // with, whether the run ended or the client went away.
    std::shared_ptr<StreamSlot> slot = stream_slots->Take(caller ? caller->user : "");
    if (!slot) {
      return SendError(res, 429,
                       "muitos acompanhamentos abertos: feche outra página de acompanhamento ou aguarde "
                       "o fim de uma execução");
    }
    // Each event goes out as it happens, through any proxy.
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Accel-Buffering", "no");
    // A run another instance runs is read from the store as it goes.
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
    auto stream = std::make_shared<Stream>(run);
    const std::string id = run->Id();
    res.set_chunked_content_provider(
        "text/event-stream", [&runner, stream, id, slot](size_t, httplib::DataSink& sink) {
          std::string chunk;
          auto send = [&chunk, &stream](const std::vector<Progress>& events) {
            for (const Progress& p : events) {
              if (stream->last && stream->last->current == p.current && stream->last->total == p.total &&
                  stream->seen == 0) {
                continue;
              }
              chunk += "event: progress\ndata: " + DumpJson({{"current", p.current}, {"total", p.total}}) + "\n\n";
              stream->last = p;
            }
          };
          bool finished = false;
          auto events = stream->run->NextEvents(stream->seen, &finished, std::chrono::milliseconds(500));
          send(events);
          stream->seen += events.size();
          if (!finished && events.empty()) {
            auto fresh = runner.Find(id);
            if (fresh && fresh != stream->run) {
              stream->run = fresh;
              stream->seen = 0;
              auto latest = fresh->NextEvents(0, &finished, std::chrono::milliseconds(0));
              if (!latest.empty()) send({latest.back()});
              stream->seen = latest.size();
            }
          }
          if (finished) {
            // Whatever came in with the end is sent before it.
            auto rest = stream->run->NextEvents(stream->seen, &finished, std::chrono::milliseconds(0));
            send(rest);
            chunk += "event: end\ndata: " + DumpJson(stream->run->State()) + "\n\n";
            sink.write(chunk.data(), chunk.size());
            sink.done();
            return true;
          }
          // Something goes out at least every half second: a write to a
          // client that went away fails, which ends the stream and frees
          // its slot and its worker.
          if (chunk.empty()) chunk = ": waiting\n\n";
          return sink.write(chunk.data(), chunk.size());
        });
  });
  http.Get(R"(/api/runs/([0-9a-f]+)/output\.([a-z]+))", [&catalogue, &runner, &gate, &portal_store](const Request& req,
                                                                                 Response& res) {
    auto run = VisibleRun(runner, gate, req, res);
    if (!run) return;
    const std::string extension = req.matches[2];
    auto type = DocumentTypes().find(extension);
    if (type == DocumentTypes().end()) return SendError(res, 404, "formato desconhecido");
    const std::string target = run->Report() + "-" + run->Id() + "." + extension;
    try {
      auto file = runner.Document(run, extension);
      try {
        AppendAudit(portal_store, gate, req, "download", target, "entregue");
      } catch (const std::exception& e) {
        return SendError(res, 503, std::string("o documento não foi entregue: não foi possível registrar o "
                                               "acesso na auditoria: ") + e.what());
      }
      const ReportEntry* report = catalogue.Find(run->Report());
      const std::string file_name = report ? DownloadName(report->layout, run->Params(), extension)
                                           : run->Report() + "." + extension;
      // ?inline=1 shows the document in the browser (to print it) instead of saving it.
      const bool attachment = type->second.attachment && !req.has_param("inline");
      res.set_header("Content-Disposition", std::string(attachment ? "attachment" : "inline") +
                                                "; filename=\"" + file_name + "\"");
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
      Audit(portal_store, gate, req, "download", target, std::to_string(StatusOf(e.kind())) + " " + e.what());
      SendError(res, StatusOf(e.kind()), e.what());
    }
  });
}

}  // namespace reportserver
