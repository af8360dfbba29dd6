/*
 * Implements Run: a report run's fixed facts plus its state, progress events and per-format
 * renderings, all changed under mutex_, with changes that waiters care about signalled on
 * changed_. A run is built from RunFacts when queued, or rebuilt from a store record by
 * FromRecord, which measures a done run's documents on disk. The runner drives Start, AddTrace and
 * Finish. Downloads check RenderingToMake or QueueRendering, then block in AwaitDocument until the
 * format is kept or failed or the documents are dropped. Record and State turn the run back into
 * store and JSON form.
 */
#include "host/report-server/runs/run.h"

#include <system_error>

#include "host/report-server/ops/log.h"
#include "host/report-server/refusal.h"
#include "host/report-server/store/times.h"

namespace fs = std::filesystem;
using SystemClock = std::chrono::system_clock;

namespace reportserver {

namespace {

// Gives milliseconds since the clock's epoch, the form the store's *_ms fields hold; FromMs turns
// them back.
int64_t Ms(SystemClock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

SystemClock::time_point FromMs(int64_t ms) { return SystemClock::time_point(std::chrono::milliseconds(ms)); }

// An absent time stays absent, so a run never started or ended keeps no time rather than the
// epoch.
std::optional<SystemClock::time_point> FromMs(const std::optional<int64_t>& ms) {
  if (!ms) return std::nullopt;
  return FromMs(*ms);
}

nlohmann::json IsoOrNull(const std::optional<SystemClock::time_point>& at) {
  return at ? nlohmann::json(store::IsoTime(Ms(*at))) : nlohmann::json(nullptr);
}

// Each parameter becomes a two-string array, so the pair ("a", "1") is stored as ["a","1"].
// ParamsOf reads that form back.
nlohmann::json ParamsJson(const std::vector<hosting::Edit>& params) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [name, value] : params) list.push_back({name, value});
  return list;
}

std::vector<hosting::Edit> ParamsOf(const nlohmann::json& list) {
  std::vector<hosting::Edit> params;
  // A non-array, or any entry that is not a pair of strings, is skipped rather than refused, so a
  // malformed stored record still loads with the parameters it can read.
  if (!list.is_array()) return params;
  for (const auto& pair : list) {
    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
      params.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  return params;
}

Refusal DocumentsGone() {
  return Refusal(RefusalKind::kGone, "os documentos desta execução não são mais guardados");
}

// A run's folder goes with its documents. What cannot be removed stays on
// disk unserved (the run's state, not the folder, says what is served), so
// the change that removed it goes on; the operator reads why in the log.
void RemoveFolder(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (ec) LogEvent("folder-not-removed", {{"folder", dir.string()}, {"error", ec.message()}});
}

}  // namespace

Run::Run(RunFacts facts) : facts_(std::move(facts)) {}

std::shared_ptr<Run> Run::FromRecord(const store::RunRecord& record, const fs::path& dir) {
  // An empty stored title falls back to the report's name, and a non-array shown falls back to an
  // empty list.
  RunFacts facts{record.id,
                 record.report,
                 ParamsOf(record.params),
                 record.user,
                 record.office,
                 {record.title.empty() ? record.report : record.title,
                  record.shown.is_array() ? record.shown : nlohmann::json::array()},
                 dir,
                 FromMs(record.created_ms),
                 record.take_key};
  auto run = std::make_shared<Run>(std::move(facts));
  // TakeStored locks mutex_ itself, so it runs before this function takes the lock for the
  // document sizes.
  run->TakeStored(record);
  hosting::MutexLock lock(&run->mutex_);
  if (run->state_ == RunState::kDone) {
    std::error_code ec;
    // Each listed format is measured on disk. One whose size cannot be read is left out of
    // renderings_, so it counts as never made and may be made again.
    for (const auto& [extension, place] : record.documents.items()) {
      const auto bytes = fs::file_size(dir / ("output." + extension), ec);
      if (!ec) run->renderings_[extension] = {Rendering::Status::kKept, "", std::nullopt, bytes};
    }
    // With no documents listed, or the jsonl record missing from disk, the whole run counts as
    // gone: downloads then refuse and Kept leaves it out.
    run->documents_gone_ = record.documents.empty() || !fs::exists(dir / "output.jsonl", ec);
  }
  return run;
}

nlohmann::json Run::State() const {
  hosting::MutexLock lock(&mutex_);
  // With no progress yet, current and total are reported as zero.
  Progress last = events_.empty() ? Progress{} : events_.back();
  return {{"id", facts_.id},
          {"report", facts_.report},
          {"title", facts_.labels.title},
          {"user", facts_.user},
          {"params", ParamsJson(facts_.params)},
          {"shown", facts_.labels.shown},
          {"state", RunStateText(state_)},
          {"progress", {{"current", last.current}, {"total", last.total}}},
          {"error", error_ ? nlohmann::json(*error_) : nlohmann::json(nullptr)},
          {"created", IsoOrNull(facts_.created)},
          {"started", IsoOrNull(started_)},
          {"ended", IsoOrNull(ended_)},
          {"position", nullptr}};
}

nlohmann::json Run::DocumentSizes() const {
  hosting::MutexLock lock(&mutex_);
  nlohmann::json sizes = nlohmann::json::object();
  // Once the documents are dropped, nothing is reported, even if renderings_ still says kept.
  if (documents_gone_) return sizes;
  for (const auto& [extension, rendering] : renderings_) {
    if (rendering.status == Rendering::Status::kKept) sizes[extension] = rendering.bytes;
  }
  return sizes;
}

store::RunRecord Run::Record() const {
  hosting::MutexLock lock(&mutex_);
  store::RunRecord record;
  record.id = facts_.id;
  record.report = facts_.report;
  record.user = facts_.user;
  record.office = facts_.office;
  record.params = ParamsJson(facts_.params);
  record.title = facts_.labels.title;
  record.shown = facts_.labels.shown;
  record.state = RunStateText(state_);
  record.error = error_;
  record.created_ms = Ms(facts_.created);
  record.take_key = facts_.take_key;
  if (started_) record.started_ms = Ms(*started_);
  if (ended_) record.ended_ms = Ms(*ended_);
  if (!events_.empty()) {
    record.progress_current = events_.back().current;
    record.progress_total = events_.back().total;
  }
  // Stored paths are relative, as runs/<id>/output.<ext>, and only for kept formats of a run whose
  // documents remain.
  if (!documents_gone_) {
    for (const auto& [extension, rendering] : renderings_) {
      if (rendering.status == Rendering::Status::kKept) {
        record.documents[extension] = "runs/" + facts_.id + "/output." + extension;
      }
    }
  }
  return record;
}

bool Run::Finished() const {
  hosting::MutexLock lock(&mutex_);
  return IsFinal(state_);
}

RunState Run::Current() const {
  hosting::MutexLock lock(&mutex_);
  return state_;
}

std::vector<Progress> Run::NextEvents(size_t seen, bool* finished,
                                      std::chrono::milliseconds wait) const {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  hosting::MutexLock lock(&mutex_);
  // Loops over wakes that bring nothing new. A false WaitUntil ends the wait, and the run is then
  // reported as it stands.
  while (events_.size() <= seen && !IsFinal(state_)) {
    if (!changed_.WaitUntil(mutex_, deadline)) break;
  }
  *finished = IsFinal(state_);
  // seen may exceed the count, since TakeStored replaces events_ with at most one event; nothing
  // is returned then.
  if (seen >= events_.size()) return {};
  return std::vector<Progress>(events_.begin() + static_cast<long>(seen), events_.end());
}

void Run::TakeStored(const store::RunRecord& record) {
  hosting::MutexLock lock(&mutex_);
  // A state text that cannot be read is taken as failed.
  state_ = RunStateFromText(record.state).value_or(RunState::kFailed);
  error_ = record.error;
  started_ = FromMs(record.started_ms);
  ended_ = FromMs(record.ended_ms);
  events_.clear();
  // Zero current and zero total means no progress was stored, so events_ stays empty. Otherwise
  // the stored pair becomes the only event.
  if (record.progress_current != 0 || record.progress_total != 0) {
    events_.push_back({record.progress_current, record.progress_total});
  }
  changed_.SignalAll();
}

void Run::DropUnlessDone() {
  hosting::MutexLock lock(&mutex_);
  // A done run keeps its folder and renderings; any other run loses both.
  if (state_ == RunState::kDone) return;
  RemoveFolder(facts_.dir);
  renderings_.clear();
}

void Run::Start() {
  hosting::MutexLock lock(&mutex_);
  state_ = RunState::kRunning;
  started_ = SystemClock::now();
}

void Run::AddTrace(const TraceFindings& found) {
  hosting::MutexLock lock(&mutex_);
  // Rows and pages add up even from findings without progress. Only new progress wakes the
  // waiters.
  rows_ += found.rows;
  pages_ += found.pages;
  if (found.progress.empty()) return;
  events_.insert(events_.end(), found.progress.begin(), found.progress.end());
  changed_.SignalAll();
}

std::optional<Progress> Run::LastProgress() const {
  hosting::MutexLock lock(&mutex_);
  if (events_.empty()) return std::nullopt;
  return events_.back();
}

void Run::AskToStop() {
  hosting::MutexLock lock(&mutex_);
  stop_asked_ = true;
}

bool Run::StopAsked() const {
  hosting::MutexLock lock(&mutex_);
  return stop_asked_;
}

void Run::StopRunning(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  hosting::MutexLock lock(&mutex_);
  // Only a running run is asked to stop; a queued or finished one is left as it is.
  if (state_ != RunState::kRunning) return;
  stop_asked_ = true;
  // Waits for Finish on another thread to change the state and signal. At the deadline it returns,
  // and the run may still be running.
  while (state_ == RunState::kRunning) {
    if (!changed_.WaitUntil(mutex_, deadline)) break;
  }
}

void Run::CancelQueued() {
  hosting::MutexLock lock(&mutex_);
  state_ = RunState::kCancelled;
  ended_ = SystemClock::now();
  RemoveFolder(facts_.dir);
  changed_.SignalAll();
}

std::optional<long long> Run::Finish(RunState state, std::optional<std::string> error,
                                     SystemClock::time_point ended, bool ended_elsewhere,
                                     std::uint64_t record_bytes) {
  hosting::MutexLock lock(&mutex_);
  ended_elsewhere_ = ended_elsewhere;
  state_ = state;
  error_ = std::move(error);
  ended_ = ended;
  // took is the run's length in ms: started at 1000 and ended at 4500 gives 3500. A done run that
  // never recorded a start returns nothing.
  std::optional<long long> took;
  if (state == RunState::kDone) {
    if (started_) took = Ms(*ended_) - Ms(*started_);
    // The jsonl record becomes the first kept format, its size taken from the caller.
    renderings_["jsonl"] = {Rendering::Status::kKept, "", std::nullopt, record_bytes};
  } else {
    // Nothing of a run that did not end well is served.
    RemoveFolder(facts_.dir);
  }
  changed_.SignalAll();
  return took;
}

RunEndFacts Run::EndFacts() const {
  hosting::MutexLock lock(&mutex_);
  return {state_, error_.value_or(""), rows_, pages_, ended_elsewhere_};
}

void Run::MakingRendering(const std::string& extension) {
  hosting::MutexLock lock(&mutex_);
  // Only the status changes, so an earlier failure text stays. There is no signal, since waiters
  // keep waiting through kMaking.
  renderings_[extension].status = Rendering::Status::kMaking;
}

void Run::KeepRendering(const std::string& extension, std::uint64_t bytes) {
  hosting::MutexLock lock(&mutex_);
  renderings_[extension] = {Rendering::Status::kKept, "", std::nullopt, bytes};
  changed_.SignalAll();
}

void Run::FailRendering(const std::string& extension, const std::string& why, RefusalKind kind) {
  hosting::MutexLock lock(&mutex_);
  // The refusal kind is stored so that AwaitDocument refuses a download with it.
  renderings_[extension] = {Rendering::Status::kFailed, why, kind, 0};
  changed_.SignalAll();
}

void Run::AbandonRendering(const std::string& extension, const std::string& why) {
  hosting::MutexLock lock(&mutex_);
  Rendering& rendering = renderings_[extension];
  // error_kind keeps its previous value, so the refusal matches the last failure, or is kFailed
  // when there was none.
  rendering.status = Rendering::Status::kFailed;
  rendering.error = why;
  changed_.SignalAll();
}

std::optional<std::uint64_t> Run::KeptSize(const std::string& extension) const {
  hosting::MutexLock lock(&mutex_);
  const auto made = renderings_.find(extension);
  // An unknown format and one not kept both give nothing.
  if (made == renderings_.end() || made->second.status != Rendering::Status::kKept) return std::nullopt;
  return made->second.bytes;
}

// Queued or making in any format counts as busy. Callers already hold mutex_.
bool Run::RenderingBusyLocked() const {
  for (const auto& [extension, rendering] : renderings_) {
    if (rendering.status == Rendering::Status::kQueued ||
        rendering.status == Rendering::Status::kMaking) {
      return true;
    }
  }
  return false;
}

bool Run::RenderingBusy() const {
  hosting::MutexLock lock(&mutex_);
  return RenderingBusyLocked();
}

void Run::RemoveDocumentsLocked() {
  RemoveFolder(facts_.dir);
  documents_gone_ = true;
}

bool Run::ReleaseIfSettled(bool drop_documents) {
  hosting::MutexLock lock(&mutex_);
  // A run still going, or with a rendering under way, is not released. Its documents are removed
  // only under the same condition.
  if (!IsFinal(state_) || RenderingBusyLocked()) return false;
  if (drop_documents) RemoveDocumentsLocked();
  return true;
}

std::optional<KeptDocuments> Run::Kept() const {
  hosting::MutexLock lock(&mutex_);
  // Sums only the kept formats. When no end is known, the run ages from its creation time.
  if (state_ != RunState::kDone || documents_gone_ || RenderingBusyLocked()) return std::nullopt;
  std::uint64_t bytes = 0;
  for (const auto& [extension, rendering] : renderings_) {
    if (rendering.status == Rendering::Status::kKept) bytes += rendering.bytes;
  }
  return KeptDocuments{facts_.id, ended_.value_or(facts_.created), bytes};
}

bool Run::DropDocuments() {
  hosting::MutexLock lock(&mutex_);
  // Refuses while any format is queued or being made, so no file is removed under its maker.
  if (RenderingBusyLocked()) return false;
  RemoveDocumentsLocked();
  changed_.SignalAll();
  return true;
}

bool Run::RenderingToMake(const std::string& extension) const {
  hosting::MutexLock lock(&mutex_);
  // A run not done refuses as a conflict before a dropped one refuses as gone.
  if (state_ != RunState::kDone) {
    throw Refusal(RefusalKind::kConflict, "a execução não terminou com sucesso");
  }
  if (documents_gone_) throw DocumentsGone();
  const auto rendering = renderings_.find(extension);
  // An unseen, never-made or failed format is to be made; queued, making and kept ones are not.
  return rendering == renderings_.end() || rendering->second.status == Rendering::Status::kNone ||
         rendering->second.status == Rendering::Status::kFailed;
}

void Run::TakeClaimOutcome(const std::string& extension, bool made, bool mine) {
  hosting::MutexLock lock(&mutex_);
  Rendering& rendering = renderings_[extension];
  if (made) {
    std::error_code ec;
    // Made by another instance, the format is taken as kept, with its size read from disk.
    rendering = {Rendering::Status::kKept, "", std::nullopt,
                 fs::file_size(facts_.dir / ("output." + extension), ec)};
  } else if (!mine && rendering.status != Rendering::Status::kKept) {
    throw Refusal(RefusalKind::kFailed, "não foi possível gerar o formato '" + extension +
                                            "': a outra instância do portal que o fazia não terminou");
  }
}

bool Run::QueueRendering(const std::string& extension) {
  hosting::MutexLock lock(&mutex_);
  Rendering& rendering = renderings_[extension];
  // Only a never-made or failed format moves to queued. false tells the caller it is already
  // queued, being made or kept.
  if (rendering.status != Rendering::Status::kNone && rendering.status != Rendering::Status::kFailed) {
    return false;
  }
  rendering.status = Rendering::Status::kQueued;
  return true;
}

std::shared_ptr<DocumentFile> Run::AwaitDocument(const std::string& extension) {
  hosting::MutexLock lock(&mutex_);
  // operator[] adds a kNone entry for an unknown format. The pointer is fetched again after each
  // wait because renderings_ may have been cleared meanwhile.
  const Rendering* rendering = &renderings_[extension];
  while (!documents_gone_ && rendering->status != Rendering::Status::kKept &&
         rendering->status != Rendering::Status::kFailed) {
    changed_.Wait(mutex_);
    rendering = &renderings_[extension];
  }
  // Gone is checked first, so a dropped run refuses as gone whatever its renderings say.
  if (documents_gone_) throw DocumentsGone();
  if (rendering->status == Rendering::Status::kFailed) throw Refusal(rendering->error_kind.value_or(RefusalKind::kFailed), rendering->error);
  auto file = DocumentFile::Open(facts_.dir / ("output." + extension));
  // A file that cannot be opened also refuses as gone.
  if (!file) throw DocumentsGone();
  return file;
}

}  // namespace reportserver
