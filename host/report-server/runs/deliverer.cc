/*
 * Runs e-mail delivery of finished runs on a fixed pool of worker threads. Deliver writes one
 * store row per recipient and queues a Job. Each Loop thread takes a Job and hands it to Work,
 * which waits for the run to end, reads its kept jsonl record and the asked formats through
 * DocumentsOf, and derives the mail's facts with FactsOf. SendEach then sends to every recipient
 * with retries, and NoticeFailures reports those that failed for good. Book is the path by which a
 * row's outcome reaches the store, the event log and the audit trail. Every pause goes through
 * Wait, so setting stopping_ ends workers at their next pause and leaves rows `retrying`.
 */
#include "host/report-server/runs/deliverer.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/report-server/http/download_name.h"
#include "host/report-server/ops/log.h"
#include "host/report-server/mailer/mime_message.h"
#include "host/report-server/refusal.h"
#include "host/report-server/runs/printed_lines.h"
#include "host/report-server/runs/run_labels.h"
#include "host/report-server/runs/run_events.h"
#include "host/report-server/scheduler/zone_time.h"
#include "host/report-server/store/audit.h"
#include "host/report-server/store/times.h"
#include "host/report-server/runs/work_folder.h"

namespace reportserver {

namespace {

using Clock = std::chrono::steady_clock;

// The detail every new row carries until its run ends and sending begins.
constexpr char kWaitingForRun[] = "aguardando o fim da execução";
// How often WaitForEnd looks again at a run that has not finished.
constexpr auto kRunPoll = std::chrono::milliseconds(300);

// Reads the whole file into one string sized from Size(), in as many Read calls as it takes; a
// read that returns 0 or -1 before that size is reached raises, so a short or failing file never
// yields a truncated string.
std::string ReadAll(const DocumentFile& file) {
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  std::uint64_t offset = 0;
  while (offset < file.Size()) {
    const long n = file.Read(offset, bytes.data() + offset, bytes.size() - offset);
    if (n <= 0) throw std::runtime_error("não foi possível ler o documento guardado");
    offset += static_cast<std::uint64_t>(n);
  }
  return bytes;
}

// "14/12/2026 08:00": `instant` on the clocks of `zone`.
std::string LocalText(scheduler::Instant instant, const std::string& zone) {
  const std::string iso = scheduler::Iso8601(instant, zone);  // 2026-12-14T08:00:00-03:00
  // Picks fixed positions of the ISO text: characters 8-9 are the day, 5-6 the month, 0-3 the year
  // and 11-15 the hour and minute; the seconds and the offset are dropped.
  return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4) + " " + iso.substr(11, 5);
}

// The dates among the run's parameters, as "first a last".
std::string PeriodOf(const std::vector<hosting::Edit>& params) {
  static const std::regex date(R"(\d{2}/\d{2}/\d{4})");
  std::vector<std::string> dates;
  for (const auto& [name, value] : params) {
    // Only whole values of the DD/MM/YYYY shape count, kept in parameter order; a value with other
    // text around a date is left out.
    if (std::regex_match(value, date)) dates.push_back(value);
  }
  if (dates.empty()) return "";
  // One date, or two equal ends, give a single date; with three dates the first and the third are
  // used and the middle one is ignored.
  if (dates.size() == 1 || dates.front() == dates.back()) return dates.front();
  return dates.front() + " a " + dates.back();
}

// What the mail tells of a run, from its state and its kept record: the
// records the report went through are the total of its last progress call;
// a report that made none printed no line.
mailer::RunFacts FactsOf(const Run& run, const ReportEntry* report, const std::string& record,
                         const std::string& zone, LookupSource* names) {
  mailer::RunFacts facts;
  // Without a catalogue entry the run's report name stands as the title.
  facts.report_title = report ? report->title : run.Report();
  facts.office = run.Office();
  // The office code is replaced by its name from the "escritorios" list only when the source, the
  // list and a non-empty name are all there; otherwise the code stays.
  if (names && !facts.office.empty()) {
    if (const LookupList* offices = FindLookupList("escritorios")) {
      const std::string name = RecordName(*names, *offices, facts.office, "");
      if (!name.empty()) facts.office = name;
    }
  }
  facts.period = PeriodOf(run.Params());
  const nlohmann::json state = run.State();
  const std::string started = state["started"].is_string() ? state["started"].get<std::string>() : "";
  if (auto at = store::ParseIsoTime(started)) {
    // The start time is in milliseconds; dividing by 1000 drops the fraction before the instant is
    // formatted on the clocks of `zone`.
    facts.ran_at = LocalText(scheduler::Instant(std::chrono::seconds(*at / 1000)), zone);
  }
  long long total = -1;
  std::istringstream lines(record);
  for (std::string line; std::getline(lines, line);) {
    // A cheap text test before parsing: only lines with this exact compact spelling are parsed,
    // and the parse does not raise, so a malformed line is skipped.
    if (line.find(R"("event":"progress")") == std::string::npos) continue;
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (event.is_object() && event.contains("total") && event["total"].is_number_integer()) {
      // Each later progress event overwrites the earlier, so the total kept is the last one's.
      total = event["total"].get<long long>();
    }
  }
  // The lines the report printed, when its layout tells which they are.
  const std::optional<long long> printed = report ? PrintedLines(report->layout, record) : std::nullopt;
  // -1 tells the mail that no line count is known.
  facts.rows = printed ? *printed : -1;
  // With no progress event total stays -1, so a run that reported none counts as having printed
  // nothing, just like one whose last total was 0.
  facts.printed_nothing = total <= 0;
  return facts;
}

}  // namespace

std::string NoticeAddress(const std::string& account, const std::vector<std::string>& recipients) {
  if (mailer::IsMailAddress(account)) return account;
  return recipients.empty() ? "" : recipients.front();
}

Deliverer::Deliverer(DeliveryOptions options, Catalogue& catalogue, Runner& runner,
                     store::Store& store)
    : options_(std::move(options)), catalogue_(catalogue), runner_(runner), store_(store) {
  // With no SMTP URL sender_ stays null, and Work fails every delivery on that, after the
  // empty-run check.
  if (!options_.smtp.url.empty()) sender_ = std::make_unique<mailer::SmtpSender>(options_.smtp);
  // The workers start last, once every member they read is set; each runs Loop until the
  // destructor sets stopping_.
  for (std::size_t i = 0; i < kMostRunning; ++i) threads_.emplace_back([this] { Loop(); });
}

Deliverer::~Deliverer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that a worker between its predicate check and its wait cannot miss the
    // change.
    stopping_ = true;
  }
  stopping_changed_.notify_all();
  // Joining waits for each worker to reach a wait or return; jobs still in waiting_ are dropped,
  // their rows left `retrying`.
  for (std::thread& thread : threads_) thread.join();
}

// The name of this instance's work folder identifies it in the rows, and ResumeAbandoned's
// held-folder test matches on it later.
std::string Deliverer::Instance() const { return runner_.WorkPath().filename().string(); }

bool Deliverer::Deliver(const DeliveryRequest& request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The bound is checked before anything is written, so a refused request leaves no rows behind.
    if (waiting_.size() >= kMostWaiting) return false;
  }
  Job job{request, {}};
  store::ScheduleStore schedules(store_);
  for (const std::string& recipient : request.recipients) {
    store::DeliveryRecord row;
    row.run = request.run;
    row.schedule = request.schedule;
    row.requested_by = request.requested_by;
    row.recipient = recipient;
    row.formats = request.formats;
    row.skip_empty = request.skip_empty;
    row.at_ms = store::NowMs();
    // Every row starts `retrying`, so a server that stops before the run ends leaves rows that
    // ResumeAbandoned can claim.
    row.state = "retrying";
    row.detail = kWaitingForRun;
    row.instance = Instance();
    row.by_hand = request.by_hand;
    // The store's id is kept on the job's row so that later SetDelivery calls update this row.
    row.id = schedules.AddDelivery(row);
    job.rows.push_back(row);
  }
  Start(std::move(job));
  return true;
}

std::string Deliverer::ByHandRefusal(const std::string& person, std::size_t recipients) {
  // Example: 51 recipients are refused here, before the store is asked.
  if (recipients > kMostRecipientsByHand) {
    return "destinatários demais: no máximo " + std::to_string(kMostRecipientsByHand) + " por envio";
  }
  constexpr int64_t kHourMs = 3600 * 1000;
  const int64_t asked = store::ScheduleStore(store_).ByHandSince(person, store::NowMs() - kHourMs);
  // Example: 190 asked in the last hour plus 15 now makes 205, above 200, so refused; 190 plus 10
  // makes exactly 200 and passes.
  if (asked + static_cast<int64_t>(recipients) > kMostByHandPerHour) {
    return "envios demais: no máximo " + std::to_string(kMostByHandPerHour) +
           " destinatários por pessoa a cada hora, e já foram pedidos " + std::to_string(asked) +
           " na última hora; tente de novo mais tarde";
  }
  return "";
}

int Deliverer::ResumeAbandoned() {
  const std::filesystem::path root = runner_.WorkPath().parent_path();
  // Rows are claimed only from instances whose work folder is no longer held, so a live instance
  // keeps its own.
  auto claimed = store::ScheduleStore(store_).ClaimAbandoned(
      Instance(), [&root](const std::string& instance) { return WorkFolder::Held(root, instance); });
  // One job per run, as it was asked.
  std::map<std::string, Job> jobs;
  for (store::DeliveryRecord& row : claimed) {
    // operator[] makes the job on a run's first row; later rows of the same run add their
    // recipient to it, so each run becomes one job.
    Job& job = jobs[row.run];
    job.request.run = row.run;
    job.request.schedule = row.schedule;
    job.request.requested_by = row.requested_by;
    job.request.formats = row.formats;
    job.request.skip_empty = row.skip_empty;
    job.request.recipients.push_back(row.recipient);
    job.rows.push_back(std::move(row));
  }
  for (auto& [run, job] : jobs) Start(std::move(job));
  // The count is of rows, not jobs: three rows of two runs start two jobs and return 3.
  return static_cast<int>(claimed.size());
}

void Deliverer::Start(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(std::move(job));
  }
  // notify_all wakes every idle worker; the first to take the lock takes the job, and the rest
  // find the queue empty and wait again.
  stopping_changed_.notify_all();
}

void Deliverer::Loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      stopping_changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      // Stopping is checked before the queue, so jobs still waiting at shutdown are left
      // unstarted.
      if (stopping_) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // The run id is copied before the job is moved into Work, for the log line.
    const std::string run = job.request.run;
    try {
      Work(std::move(job));
    } catch (const std::exception& e) {
      // The store out of reach: the rows stay `retrying`, and the next
      // instance to start claims them and goes on.
      LogEvent("delivery-stopped", {{"run", run}, {"error", e.what()}});
    }
  }
}

bool Deliverer::Wait(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(mutex_);
  // wait_for returns the predicate's value, true when stopping_ became set, so the negation is
  // true only when the full delay passed.
  return !stopping_changed_.wait_for(lock, delay, [this] { return stopping_; });
}

// A job's rows as they end: each outcome is written on its row, told in
// the log and in the audit trail.
struct Deliverer::Book {
  store::Store& store;
  store::ScheduleStore schedules;
  Job& job;
  std::string report_name = "?";

  // Sets the row's final state in memory, in the store with its try count, in the event log and as
  // an audit line naming report, run and recipient; the audit outcome is the state alone when
  // detail is empty.
  void Settle(store::DeliveryRecord& row, const std::string& state, const std::string& detail) {
    row.state = state;
    row.detail = detail;
    schedules.SetDelivery(row.id, state, detail, row.tries, store::NowMs());
    NoteDelivery(job.request.run, report_name, state, detail);
    store::AuditTrail(store).AppendOrTell({store::NowMs(), job.request.requested_by, job.request.address,
                                           "delivery", report_name + " " + job.request.run + " " + row.recipient,
                                           detail.empty() ? state : state + ": " + detail});
  }
  void FailAll(const std::string& detail) {
    for (store::DeliveryRecord& row : job.rows) Settle(row, "failed", detail);
  }
  // A try that failed for now: the row waits for the next one.
  void Retry(store::DeliveryRecord& row, const std::string& detail) {
    // Unlike Settle it writes no audit line: only final outcomes go to the audit trail.
    row.state = "retrying";
    schedules.SetDelivery(row.id, "retrying", detail, row.tries, store::NowMs());
    NoteDelivery(job.request.run, report_name, "retrying", detail);
  }
};

void Deliverer::Work(Job job) {
  // book holds a reference to the local job, which lives until Work returns.
  Book book{store_, store::ScheduleStore(store_), job};
  const DeliveryRequest& request = job.request;
  std::shared_ptr<Run> run;
  if (!WaitForEnd(request.run, run)) return;  // stopping: the rows stay `retrying`
  // A run the runner no longer knows fails every row.
  if (!run) return book.FailAll("execução desconhecida");
  book.report_name = run->Report();
  const ReportEntry* report = catalogue_.Find(run->Report());
  const nlohmann::json state = run->State();
  // Any end other than done fails every row, quoting the state and its error when that is a
  // string.
  if (state["state"] != "done") {
    const std::string why = state["error"].is_string() ? state["error"].get<std::string>() : "";
    return book.FailAll("a execução terminou como " + state["state"].get<std::string>() +
                        (why.empty() ? "" : ": " + why));
  }
  std::string record;
  std::vector<mailer::Document> documents;
  try {
    // The jsonl record is read first: it feeds the facts and is reused as the jsonl document
    // instead of being read twice.
    record = ReadAll(*runner_.Document(run, "jsonl"));
    // Any failure to get a document fails every row, so a partial set of documents is never sent.
    documents = DocumentsOf(run, report, record, request.formats);
  } catch (const Refusal& e) {
    return book.FailAll(std::string("não foi possível obter o documento: ") + e.what());
  } catch (const std::exception& e) {
    return book.FailAll(std::string("não foi possível obter o documento: ") + e.what());
  }
  const mailer::RunFacts facts = FactsOf(*run, report, record, options_.zone, options_.names.get());
  // Skipping is decided before the mail server is checked, so an empty run ends `skipped` even
  // without SMTP.
  if (facts.printed_nothing && request.skip_empty) {
    for (store::DeliveryRecord& row : job.rows) book.Settle(row, "skipped", "a execução não imprimiu nenhuma linha");
    return;
  }
  if (!sender_) return book.FailAll("o portal não tem servidor de e-mail configurado (--smtp)");
  Failures failures;
  // SendEach settles or retries each row itself; only rows that failed for good reach failures.
  if (!SendEach(book, facts, documents, failures)) return;  // stopping: the rows stay `retrying`
  // The notice goes only when at least one recipient failed for good.
  if (!failures.results.empty()) NoticeFailures(book, facts, failures);
}

bool Deliverer::WaitForEnd(const std::string& id, std::shared_ptr<Run>& run) {
  for (;;) {
    run = runner_.Find(id);
    // An unknown run counts as ended and is returned null, for Work to fail.
    if (!run || run->Finished()) return true;
    // Polls every kRunPoll, giving up only when the deliverer stops.
    if (!Wait(kRunPoll)) return false;
  }
}

std::vector<mailer::Document> Deliverer::DocumentsOf(const std::shared_ptr<Run>& run, const ReportEntry* report,
                                                     const std::string& record,
                                                     const std::vector<std::string>& formats) {
  std::vector<mailer::Document> documents;
  for (const std::string& format : formats) {
    mailer::Document document;
    // With a catalogue entry the file name is the one a download would use; otherwise it is the
    // report name with the format as extension.
    document.file_name =
        report ? DownloadName(report->layout, run->Params(), format) : run->Report() + "." + format;
    // The bare type/subtype: the mail names the parts' character set itself.
    const std::string media = DocumentTypes().at(format).media;
    // Example: "text/plain; charset=utf-8" becomes "text/plain"; a type with no ';' is kept whole.
    document.media_type = media.substr(0, media.find(';'));
    document.bytes = format == "jsonl" ? record : ReadAll(*runner_.Document(run, format));
    if (!options_.public_url.empty()) {
      // A link is built only when the portal's public URL is set.
      document.url = options_.public_url + "/api/runs/" + run->Id() + "/output." + format;
    }
    documents.push_back(std::move(document));
  }
  return documents;
}

bool Deliverer::SendEach(Book& book, const mailer::RunFacts& facts, const std::vector<mailer::Document>& documents,
                         Failures& failures) {
  // Each recipient on its own, tried again while the failure may pass.
  struct Pending {
    store::DeliveryRecord* row;
    Clock::time_point when;
    std::string mime;  // made at the first try, sent again as it is
    bool linked = false;
  };
  std::vector<Pending> pending;
  // Every row is due at once; the row pointers stay valid because job.rows is not resized while
  // sending.
  for (store::DeliveryRecord& row : book.job.rows) pending.push_back({&row, Clock::now(), "", false});
  while (!pending.empty()) {
    const auto earliest = std::min_element(pending.begin(), pending.end(), [](auto& a, auto& b) {
                            return a.when < b.when;
                          })->when;
    const auto now = Clock::now();
    if (earliest > now &&
        !Wait(std::chrono::duration_cast<std::chrono::milliseconds>(earliest - now) + std::chrono::milliseconds(1))) {
      return false;
    }
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->when > Clock::now()) {
        ++it;
        continue;
      }
      store::DeliveryRecord& row = *it->row;
      // Starts as a permanent failure, so an exception below counts as permanent unless the retry
      // policy retries it.
      mailer::SendResult result{row.recipient, mailer::SendOutcome::kPermanent, ""};
      try {
        // The mail is composed once per recipient, and the same MIME text is sent again on later
        // tries.
        if (it->mime.empty()) {
          const mailer::ReportMail mail = mailer::ComposeReportMail(facts, documents, options_.smtp.from,
                                                                    {row.recipient}, options_.attach_limit);
          // `linked` records that some document went as a link instead of an attachment, which
          // settles the row as `link` instead of `sent`.
          it->linked = !mail.linked.empty();
          it->mime = mailer::BuildMime(mail.message);
        }
        result = sender_->Send(it->mime, row.recipient);
      } catch (const std::exception& e) {
        // A mail that cannot be made or sent is this recipient's failure,
        // written on their row below.
        result.detail = e.what();
      }
      // The try is counted whether it was sent, failed or raised, and the retry policy reads this
      // count.
      ++row.tries;
      if (result.outcome == mailer::SendOutcome::kSent) {
        book.Settle(row, it->linked ? "link" : "sent", result.detail);
        it = pending.erase(it);
        continue;
      }
      // NextDelay decides from the try count and the outcome; no delay means giving up.
      if (auto delay = options_.retry.NextDelay(row.tries, result.outcome)) {
        book.Retry(row, result.detail);
        // The entry stays pending with a later due time, and the outer loop sleeps until the
        // earliest one.
        it->when = Clock::now() + *delay;
        ++it;
        continue;
      }
      book.Settle(row, "failed", result.detail);
      failures.results.push_back(result);
      // most_tries is the largest try count among the rows that failed, for the notice.
      failures.most_tries = std::max(failures.most_tries, row.tries);
      it = pending.erase(it);
    }
  }
  return true;
}

void Deliverer::NoticeFailures(Book& book, const mailer::RunFacts& facts, const Failures& failures) {
  // The person the delivery is for hears of what failed.
  const DeliveryRequest& request = book.job.request;
  std::vector<std::string> recipients = request.recipients;
  if (!request.schedule.empty()) {
    // A schedule found in the store supplies its current recipients; a deleted schedule or a
    // resend keeps the request's.
    if (auto schedule = book.schedules.Find(request.schedule)) recipients = schedule->recipients;
  }
  const std::string notice_to = NoticeAddress(request.requested_by, recipients);
  // No mail-address account and no recipient: no notice and no audit line.
  if (notice_to.empty()) return;
  std::string outcome;
  try {
    const mailer::MailMessage notice =
        mailer::ComposeFailureNotice(facts, failures.results, failures.most_tries, options_.smtp.from, notice_to);
    // Sent with a single try, outside the retry policy.
    const mailer::SendResult sent = sender_->Send(mailer::BuildMime(notice), notice_to);
    outcome = sent.outcome == mailer::SendOutcome::kSent ? "aviso de falha enviado"
                                                         : "aviso de falha não enviado: " + sent.detail;
  } catch (const std::exception& e) {
    // The notice is a courtesy: that it did not go is the audit row's outcome.
    outcome = std::string("aviso de falha não enviado: ") + e.what();
  }
  // The audit line names the notice's address and whether it went, not the failed recipients.
  store::AuditTrail(store_).AppendOrTell({store::NowMs(), request.requested_by, request.address, "delivery",
                                          book.report_name + " " + request.run + " " + notice_to, outcome});
}

}  // namespace reportserver
