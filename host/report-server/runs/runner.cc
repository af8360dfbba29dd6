#include "host/report-server/runs/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "host/report-server/auth/secret.h"
#include "host/report-server/runs/run_events.h"
#include "host/report-server/store/times.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace reportserver {

namespace {

// How long a child asked to stop has to unwind and leave the database before
// its group is killed. A child killed inside the database engine can leave
// the engine's shared locks held, freezing every other user of the engine.
constexpr std::chrono::seconds kStopGrace{10};

std::string LastLine(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

// report-host's prefix of its own one-line messages.
std::string WithoutProgramName(std::string message) {
  const std::string prefix = "report-host: ";
  if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
  return message;
}

std::string SignalText(int signal_number) {
  switch (signal_number) {
    case SIGSEGV: return "acesso inválido à memória";
    case SIGABRT: return "abortado";
    case SIGKILL: return "encerrado à força";
    case SIGFPE: return "erro aritmético";
    case SIGBUS: return "erro de barramento";
    case SIGXFSZ: return "o arquivo passou do tamanho máximo permitido";
    default: return "sinal " + std::to_string(signal_number);
  }
}

const std::map<std::string, std::string>& HostFormats() {
  static const std::map<std::string, std::string> formats = {
      {"html", "html"}, {"pdf", "pdf"}, {"txt", "text"},
      {"jsonl", "jsonl"}, {"xlsx", "xlsx"}, {"csv", "csv"}};
  return formats;
}

}  // namespace

namespace {

int64_t Ms(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

std::chrono::system_clock::time_point FromMs(int64_t ms) {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

nlohmann::json IsoOrNull(const std::optional<std::chrono::system_clock::time_point>& at) {
  return at ? nlohmann::json(store::IsoTime(Ms(*at))) : nlohmann::json(nullptr);
}

nlohmann::json ParamsJson(const std::vector<hosting::Edit>& params) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [name, value] : params) list.push_back({name, value});
  return list;
}

}  // namespace

nlohmann::json Run::State() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Progress last = events_.empty() ? Progress{} : events_.back();
  return {{"id", id_},
          {"report", report_},
          {"title", labels_.title},
          {"user", user_},
          {"params", ParamsJson(params_)},
          {"shown", labels_.shown},
          {"state", RunStateText(state_)},
          {"progress", {{"current", last.current}, {"total", last.total}}},
          {"error", error_ ? nlohmann::json(*error_) : nlohmann::json(nullptr)},
          {"created", IsoOrNull(created_)},
          {"started", IsoOrNull(started_)},
          {"ended", IsoOrNull(ended_)},
          {"position", nullptr}};
}

nlohmann::json Run::DocumentSizes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  nlohmann::json sizes = nlohmann::json::object();
  if (documents_gone_) return sizes;
  for (const auto& [extension, rendering] : renderings_) {
    if (rendering.status == Rendering::Status::kKept) sizes[extension] = rendering.bytes;
  }
  return sizes;
}

store::RunRecord Run::Record() const {
  std::lock_guard<std::mutex> lock(mutex_);
  store::RunRecord record;
  record.id = id_;
  record.report = report_;
  record.user = user_;
  record.office = office_;
  record.params = ParamsJson(params_);
  record.title = labels_.title;
  record.shown = labels_.shown;
  record.state = RunStateText(state_);
  record.error = error_;
  record.created_ms = Ms(created_);
  record.take_key = take_key_;
  if (started_) record.started_ms = Ms(*started_);
  if (ended_) record.ended_ms = Ms(*ended_);
  if (!events_.empty()) {
    record.progress_current = events_.back().current;
    record.progress_total = events_.back().total;
  }
  if (!documents_gone_) {
    for (const auto& [extension, rendering] : renderings_) {
      if (rendering.status == Rendering::Status::kKept) {
        record.documents[extension] = "runs/" + id_ + "/output." + extension;
      }
    }
  }
  return record;
}

bool Run::Finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return IsFinal(state_);
}

std::vector<Progress> Run::NextEvents(size_t seen, bool* finished,
                                      std::chrono::milliseconds wait) const {
  std::unique_lock<std::mutex> lock(mutex_);
  auto done = [&] { return IsFinal(state_); };
  changed_.wait_for(lock, wait, [&] { return events_.size() > seen || done(); });
  *finished = done();
  if (seen >= events_.size()) return {};
  return std::vector<Progress>(events_.begin() + static_cast<long>(seen), events_.end());
}

bool Run::RenderingBusy() const {
  for (const auto& [extension, rendering] : renderings_) {
    if (rendering.status == Rendering::Status::kQueued ||
        rendering.status == Rendering::Status::kMaking) {
      return true;
    }
  }
  return false;
}

std::uint64_t Run::KeptBytes() const {
  std::uint64_t bytes = 0;
  for (const auto& [extension, rendering] : renderings_) {
    if (rendering.status == Rendering::Status::kKept) bytes += rendering.bytes;
  }
  return bytes;
}

namespace {

fs::path DocumentsRoot(const RunnerOptions& options) {
  return options.documents_dir.empty() ? fs::temp_directory_path() / "report-server-files"
                                       : options.documents_dir;
}

}  // namespace

Runner::Runner(RunnerOptions options)
    : options_(std::move(options)),
      keep_pace_(options_.keep.bytes),
      folder_(DocumentsRoot(options_)),
      priority_(options_.store ? RunPriority::History([this](const std::string& report) {
        return store_->RecentDurations(report, RunPriority::kSamples);
      })
                               : RunPriority::History()) {
  MakeKeptFolder(DocumentsRoot(options_));
  if (options_.store) {
    store_.emplace(*options_.store);
    const fs::path root = DocumentsRoot(options_);
    MakeKeptFolder(root / "runs");
    leases_.emplace(*store_, Instance(), root, options_.leases);
    leases_->OnEnded([this](const std::vector<std::string>& ids) { NoteEndedElsewhere(ids); });
    leases_->Start();
    const bool restarted = !leases_->OthersAlive();
    NoteEndedElsewhere(store_->InterruptUnfinished(
        store::NowMs(), [this](const std::string& owner) { return leases_->Alive(owner); },
        restarted));
  }
  for (int i = 0; i < std::max(1, options_.jobs); ++i) workers_.emplace_back([this] { Work(); });
}

void Runner::NoteEndedElsewhere(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    const auto run = store_->Find(id);
    if (!run) continue;
    const long long ms = run->started_ms && run->ended_ms ? *run->ended_ms - *run->started_ms : 0;
    NoteRunEnded(options_.store, id, run->report, run->user, {run->state, run->error.value_or(""), ms, 0, 0});
  }
}

Runner::~Runner() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (auto& [id, run] : runs_) {
      std::lock_guard<std::mutex> run_lock(run->mutex_);
      run->cancel_requested_ = true;
    }
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  leases_.reset();
  // Renderings still queued are never made: whoever waits for one is told.
  for (Job& job : queue_) {
    if (job.extension.empty()) continue;
    std::lock_guard<std::mutex> run_lock(job.run->mutex_);
    Run::Rendering& rendering = job.run->renderings_[job.extension];
    rendering.status = Run::Rendering::Status::kFailed;
    rendering.error = "o portal está sendo encerrado";
    job.run->changed_.notify_all();
  }
}

fs::path Runner::RunDir(const std::string& id) const {
  return store_ ? DocumentsRoot(options_) / "runs" / id : folder_.Path() / id;
}

void Runner::Persist(Run& run) {
  if (!store_) return;
  store::RunRecord record = run.Record();
  record.owner = Instance();
  if (store_->Update(record)) return;
  auto stored = store_->Find(run.Id());
  if (!stored) return;
  Refresh(run, *stored);
  std::lock_guard<std::mutex> run_lock(run.mutex_);
  if (run.state_ != RunState::kDone) {
    std::error_code ignored;
    fs::remove_all(run.dir_, ignored);
    run.renderings_.clear();
  }
}

void Runner::Refresh(Run& run, const store::RunRecord& record) {
  auto fresh = Load(record);
  std::lock_guard<std::mutex> run_lock(run.mutex_);
  std::lock_guard<std::mutex> fresh_lock(fresh->mutex_);
  run.state_ = fresh->state_;
  run.error_ = fresh->error_;
  run.ended_ = fresh->ended_;
  run.started_ = fresh->started_;
  run.events_ = fresh->events_;
  run.changed_.notify_all();
}

void Runner::PersistQuietly(Run& run) {
  try {
    Persist(run);
  } catch (const std::exception&) {
    // The store out of reach does not stop the run; the next change of
    // state writes it again.
  }
}

std::shared_ptr<Run> Runner::Load(const store::RunRecord& record) const {
  std::vector<hosting::Edit> params;
  if (record.params.is_array()) {
    for (const auto& pair : record.params) {
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
        params.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
      }
    }
  }
  auto run = std::make_shared<Run>(record.id, record.report, std::move(params), record.user,
                                   record.office);
  run->dir_ = RunDir(record.id);
  run->labels_ = {record.title.empty() ? record.report : record.title,
                  record.shown.is_array() ? record.shown : nlohmann::json::array()};
  run->created_ = FromMs(record.created_ms);
  run->take_key_ = record.take_key;
  if (record.started_ms) run->started_ = FromMs(*record.started_ms);
  if (record.ended_ms) run->ended_ = FromMs(*record.ended_ms);
  run->state_ = RunStateFromText(record.state).value_or(RunState::kFailed);
  run->error_ = record.error;
  if (record.progress_current != 0 || record.progress_total != 0) {
    run->events_.push_back({record.progress_current, record.progress_total});
  }
  if (run->state_ == RunState::kDone) {
    std::error_code ec;
    for (const auto& [extension, place] : record.documents.items()) {
      const auto bytes = fs::file_size(run->dir_ / ("output." + extension), ec);
      if (!ec) run->renderings_[extension] = {Run::Rendering::Status::kKept, "", 500, bytes};
    }
    run->documents_gone_ = record.documents.empty() || !fs::exists(run->dir_ / "output.jsonl", ec);
  }
  return run;
}

std::shared_ptr<Run> Runner::Submit(const std::string& report,
                                    std::vector<hosting::Edit> params, const std::string& user,
                                    const std::string& office, const std::string& id,
                                    RunLabels labels) {
  auto run = std::make_shared<Run>(id.empty() ? auth::RandomSecret(8) : id, report, std::move(params),
                                   user, office);
  if (labels.title.empty()) labels.title = report;
  run->labels_ = std::move(labels);
  run->dir_ = RunDir(run->Id());
  run->take_key_ = priority_.RunKey(report, Ms(run->created_));
  MakeKeptFolder(run->dir_);
  if (store_) {
    store::RunRecord record = run->Record();
    record.owner = folder_.Path().filename().string();
    store_->Record(record);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    runs_[run->Id()] = run;
    order_.push_back(run->Id());
    ForgetOldRuns();
  }
  NoteRunQueued(run->Id(), report, user);
  Enqueue({run, "", run->take_key_});
  return run;
}

store::QueuedCount Runner::Queued(const std::string& user) {
  if (store_) return store_->CountQueued(user);
  store::QueuedCount count;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [id, run] : runs_) {
    std::lock_guard<std::mutex> run_lock(run->mutex_);
    if (run->state_ != RunState::kQueued) continue;
    ++count.all;
    if (run->user_ == user) ++count.person;
  }
  return count;
}

void Runner::Enqueue(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
  }
  queued_.notify_one();
}

std::deque<Runner::Job>::iterator Runner::NextJob(bool renderings_only) {
  auto next = queue_.end();
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (renderings_only && it->extension.empty()) continue;
    if (next == queue_.end() || it->key < next->key) next = it;
  }
  return next;
}

void Runner::ForgetOldRuns() {
  for (auto it = order_.begin(); runs_.size() > kKeptRuns && it != order_.end();) {
    auto held = runs_.find(*it);
    if (held == runs_.end()) {  // forgotten already: another instance ran it
      it = order_.erase(it);
      continue;
    }
    std::shared_ptr<Run>& run = held->second;
    {
      std::lock_guard<std::mutex> run_lock(run->mutex_);
      if (!IsFinal(run->state_) || run->RenderingBusy()) {
        ++it;
        continue;
      }
      // With a store the run and its documents stay there.
      if (!store_) {
        std::error_code ignored;
        fs::remove_all(run->dir_, ignored);
        run->documents_gone_ = true;
      }
    }
    runs_.erase(*it);
    it = order_.erase(it);
  }
}

void Runner::EnforceStoredKeepLimits() {
  std::vector<KeptDocuments> kept;
  std::vector<store::RunRecord> records;
  try {
    records = store_->WithDocuments();
  } catch (const std::exception&) {
    return;  // the store is out of reach: the limits wait for the next time
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (const store::RunRecord& record : records) {
    auto held = runs_.find(record.id);
    if (held != runs_.end()) {
      std::lock_guard<std::mutex> run_lock(held->second->mutex_);
      if (held->second->RenderingBusy()) continue;
    }
    std::uint64_t bytes = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(RunDir(record.id), ec)) {
      bytes += entry.file_size(ec);
    }
    kept.push_back({record.id, FromMs(record.ended_ms.value_or(record.created_ms)), bytes});
  }
  for (const std::string& id : DocumentsToDrop(std::move(kept), options_.keep,
                                               std::chrono::system_clock::now())) {
    auto held = runs_.find(id);
    std::shared_ptr<Run> run = held == runs_.end() ? nullptr : held->second;
    std::unique_lock<std::mutex> run_lock;
    if (run) {
      run_lock = std::unique_lock<std::mutex>(run->mutex_);
      if (run->RenderingBusy()) continue;
      run->documents_gone_ = true;
      run->changed_.notify_all();
    }
    std::error_code ignored;
    fs::remove_all(RunDir(id), ignored);
    try {
      store_->SetDocuments(id, nlohmann::json::object());
    } catch (const std::exception&) {
    }
  }
}

void Runner::EnforceKeepLimits(std::uint64_t written) {
  if (!keep_pace_.Due(written, std::chrono::steady_clock::now())) return;
  if (store_) return EnforceStoredKeepLimits();
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<KeptDocuments> kept;
  for (const auto& [id, run] : runs_) {
    std::lock_guard<std::mutex> run_lock(run->mutex_);
    if (run->state_ == RunState::kDone && !run->documents_gone_ && !run->RenderingBusy()) {
      kept.push_back({id, run->ended_.value_or(run->created_), run->KeptBytes()});
    }
  }
  for (const std::string& id : DocumentsToDrop(std::move(kept), options_.keep,
                                               std::chrono::system_clock::now())) {
    Run& run = *runs_[id];
    std::lock_guard<std::mutex> run_lock(run.mutex_);
    if (run.RenderingBusy()) continue;
    std::error_code ignored;
    fs::remove_all(run.dir_, ignored);
    run.documents_gone_ = true;
    run.changed_.notify_all();
  }
}

bool Runner::HeldSettled(const std::string& id, std::shared_ptr<Run>* held) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = runs_.find(id);
    if (it != runs_.end()) *held = it->second;
  }
  if (!*held) return !store_;
  std::lock_guard<std::mutex> run_lock((*held)->mutex_);
  // Queued here, it may have been claimed by another instance meanwhile.
  return !store_ || (*held)->state_ != RunState::kQueued;
}

std::shared_ptr<Run> Runner::FromRecord(std::shared_ptr<Run> held, const store::RunRecord& record) {
  if (held && record.state == "queued") return held;
  auto run = Load(record);
  // A finished run is kept here from now on; one still going elsewhere is
  // read again at each request.
  if (IsFinal(run->state_)) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (runs_.count(record.id) == 0) order_.push_back(record.id);
    runs_[record.id] = run;
    ForgetOldRuns();
  }
  return run;
}

std::shared_ptr<Run> Runner::Find(const std::string& id) {
  std::shared_ptr<Run> held;
  if (HeldSettled(id, &held)) return held;
  auto record = store_->Find(id);
  if (!record) return held;
  return FromRecord(std::move(held), *record);
}

std::shared_ptr<Run> Runner::Find(const store::RunRecord& record) {
  std::shared_ptr<Run> held;
  if (HeldSettled(record.id, &held)) return held;
  return FromRecord(std::move(held), record);
}

void Runner::CancelStored(Run& run) {
  try {
    auto record = store_->Find(run.Id());
    std::optional<store::RunClaim> claim;
    if (record && record->state == "running") claim = store_->FindClaim(run.Id(), "run");
    if (record && record->state == "queued" &&
        store_->Claim(run.Id(), "", Instance(), store::NowMs(), leases_->LeaseMs())) {
      store_->SetState(run.Id(), "cancelled", std::nullopt, std::nullopt, store::NowMs());
      NoteRunEnded(options_.store, run.Id(), run.Report(), run.User(), {"cancelled", "", 0, 0, 0});
    } else if (claim && leases_->Lapsed(*claim)) {
      // Its instance stopped: nobody is there to see the request.
      if (store_->EndRunning(run.Id(), "cancelled", std::nullopt, store::NowMs())) {
        NoteRunEnded(options_.store, run.Id(), run.Report(), run.User(), {"cancelled", "", 0, 0, 0});
      }
    } else if (record && !IsFinal(RunStateFromText(record->state).value_or(RunState::kFailed))) {
      // The instance that runs it sees the request and stops its child.
      store_->AskCancel(run.Id());
      const auto end = Clock::now() + kStopGrace + std::chrono::seconds(3);
      while (Clock::now() < end) {
        record = store_->Find(run.Id());
        if (!record || IsFinal(RunStateFromText(record->state).value_or(RunState::kFailed))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    if (auto now = store_->Find(run.Id())) Refresh(run, *now);
  } catch (const std::exception&) {
    // The store out of reach: the run's state answers as it stands.
  }
}

void Runner::Cancel(Run& run) {
  if (store_) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto held = runs_.find(run.Id());
    bool here = held != runs_.end() && held->second.get() == &run;
    bool queued_here = false;
    for (const Job& job : queue_) queued_here |= job.run.get() == &run && job.extension.empty();
    lock.unlock();
    // A run queued here is this instance's to cancel only once it claims it.
    if (queued_here) {
      bool claimed = false;
      try {
        claimed = store_->Claim(run.Id(), "", Instance(), store::NowMs(), leases_->LeaseMs());
      } catch (const std::exception&) {
      }
      if (!claimed) here = false;
    }
    if (!here) return CancelStored(run);
  }
  bool was_queued = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->run.get() == &run && it->extension.empty()) {
        queue_.erase(it);
        std::lock_guard<std::mutex> run_lock(run.mutex_);
        run.state_ = RunState::kCancelled;
        run.ended_ = std::chrono::system_clock::now();
        std::error_code ignored;
        fs::remove_all(run.dir_, ignored);
        run.changed_.notify_all();
        was_queued = true;
        break;
      }
    }
  }
  if (was_queued) {
    Persist(run);
    return NoteEnd(run, 0);
  }
  std::unique_lock<std::mutex> run_lock(run.mutex_);
  if (run.state_ != RunState::kRunning) return;
  run.cancel_requested_ = true;
  // The worker sees the request within its polling interval and reaps the
  // child; the answer carries the final state.
  run.changed_.wait_for(run_lock, kStopGrace + std::chrono::seconds(2),
                        [&] { return run.state_ != RunState::kRunning; });
}

std::optional<int64_t> Runner::QueuePosition(const Run& run) {
  {
    std::lock_guard<std::mutex> run_lock(run.mutex_);
    if (run.state_ != RunState::kQueued) return std::nullopt;
  }
  if (store_) {
    try {
      return store_->QueuePosition(run.Id());
    } catch (const std::exception&) {
      return std::nullopt;  // the store out of reach: the place is not known
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto self = std::find_if(queue_.begin(), queue_.end(), [&](const Job& job) {
    return job.run.get() == &run && job.extension.empty();
  });
  if (self == queue_.end()) return std::nullopt;
  // Taken by key, equal keys in the order queued.
  int64_t place = 0;
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->extension.empty() && (it->key < self->key || (it->key == self->key && it <= self))) ++place;
  }
  return place;
}

nlohmann::json Runner::StateOf(const Run& run) {
  nlohmann::json state = run.State();
  if (auto place = QueuePosition(run)) state["position"] = *place;
  return state;
}

std::string Runner::Instance() const { return folder_.Path().filename().string(); }

std::optional<Runner::Job> Runner::ClaimStoredRun(std::optional<int64_t> below) {
  std::vector<store::RunRecord> queued;
  try {
    queued = store_->Queued(8);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  for (const store::RunRecord& record : queued) {
    if (below && record.take_key >= *below) break;
    try {
      if (!store_->Claim(record.id, "", Instance(), store::NowMs(), leases_->LeaseMs())) continue;
    } catch (const std::exception&) {
      continue;
    }
    leases_->Hold(record.id, "run");
    auto run = Load(record);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Submitted here and still in the local queue: that job goes.
      auto it = runs_.find(record.id);
      if (it != runs_.end()) {
        run = it->second;
        queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                    [&](const Job& job) { return job.run == run && job.extension.empty(); }),
                     queue_.end());
      } else {
        runs_[record.id] = run;
        order_.push_back(record.id);
      }
    }
    return Job{run, "", record.take_key};
  }
  return std::nullopt;
}

void Runner::Work() {
  for (;;) {
    Job job;
    std::optional<int64_t> rendering_key;  // of the next rendering queued here
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // With a store, an idle worker looks for runs queued by any instance.
      const bool woken = queued_.wait_for(lock, std::chrono::milliseconds(500),
                                          [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      if (woken && !store_) {
        auto next = NextJob(false);
        job = std::move(*next);
        queue_.erase(next);
      } else if (auto next = NextJob(true); next != queue_.end()) {
        rendering_key = next->key;
      }
    }
    bool claimed_stored = false;
    if (store_) {
      // Runs are taken in the store's order, whoever queued them; a
      // rendering queued here goes first when its key is smaller.
      if (auto stored = ClaimStoredRun(rendering_key)) {
        job = std::move(*stored);
        claimed_stored = true;
      } else {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto next = NextJob(false); next != queue_.end()) {
          job = std::move(*next);
          queue_.erase(next);
        }
      }
    }
    if (job.run && job.extension.empty() && store_ && !claimed_stored) {
      // The store decides who runs it; another instance may have.
      bool claimed = false;
      try {
        claimed = store_->Claim(job.run->Id(), "", Instance(), store::NowMs(), leases_->LeaseMs());
      } catch (const std::exception&) {
      }
      if (claimed) leases_->Hold(job.run->Id(), "run");
      if (!claimed) {
        // Another worker here may have just claimed it from the store: only
        // a run another instance holds is read back from the store from now on.
        std::string owner;
        try {
          owner = store_->ClaimOwner(job.run->Id(), "run");
        } catch (const std::exception&) {
        }
        if (owner == Instance()) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        std::lock_guard<std::mutex> run_lock(job.run->mutex_);
        if (job.run->state_ == RunState::kQueued) runs_.erase(job.run->Id());
        continue;
      }
    }
    if (!job.run) continue;
    {
      std::lock_guard<std::mutex> run_lock(job.run->mutex_);
      if (job.extension.empty()) {
        job.run->state_ = RunState::kRunning;
        job.run->started_ = std::chrono::system_clock::now();
      } else {
        job.run->renderings_[job.extension].status = Run::Rendering::Status::kMaking;
      }
    }
    if (job.extension.empty()) {
      // No write here: with a store, the claim has marked it running there.
      ExecuteNoted(*job.run);
    } else {
      Render(*job.run, job.extension);
    }
    PersistQuietly(*job.run);
    if (leases_) leases_->Drop(job.run->Id(), job.extension.empty() ? "run" : job.extension);
    std::uint64_t written = 0;
    {
      std::lock_guard<std::mutex> run_lock(job.run->mutex_);
      const auto made = job.run->renderings_.find(job.extension.empty() ? "jsonl" : job.extension);
      if (made != job.run->renderings_.end() && made->second.status == Run::Rendering::Status::kKept) {
        written = made->second.bytes;
      }
    }
    EnforceKeepLimits(written);
  }
}

std::vector<std::string> Runner::RunArguments(const Run& run) const {
  std::vector<std::string> arguments = {options_.host_program.string(), "--plugin-dir",
                                        options_.plugin_dir.string(), "--format", "jsonl"};
  if (!options_.database.empty()) {
    arguments.insert(arguments.end(), {"--database", options_.database});
  }
  if (!options_.credentials_file.empty()) {
    arguments.insert(arguments.end(), {"--credentials", options_.credentials_file});
  }
  arguments.push_back(run.Report());
  // Parameters go after "--": a value starting with '-' stays a value.
  arguments.push_back("--");
  for (const auto& [name, value] : run.Params()) arguments.push_back(name + "=" + value);
  return arguments;
}

std::vector<std::string> Runner::RenderArguments(const Run& run, const std::string& format,
                                                 const fs::path& output) const {
  std::vector<std::string> arguments = {options_.host_program.string(),
                                        "--plugin-dir",
                                        options_.plugin_dir.string(),
                                        "--format",
                                        format,
                                        "--output",
                                        output.string(),
                                        "--render",
                                        (run.dir_ / "output.jsonl").string(),
                                        run.Report(),
                                        "--"};
  for (const auto& [name, value] : run.Params()) arguments.push_back(name + "=" + value);
  return arguments;
}

struct Runner::ChildResult {
  enum class End { kExited, kSignalled, kTimedOut, kCancelled, kNotStarted, kWriteFailed };
  End end = End::kNotStarted;
  int code = 0;                        // exit status or signal number
  std::string message;                 // the last line of standard error, or why not written
  std::optional<std::string> raised;   // the trace's error event
  bool lost = false;                   // another instance ended the run meanwhile
};

namespace {

// The environment of a child: this process's, with the time a document
// prints as issued fixed to when the run was asked for (unless the server's
// environment fixes it already), so that every rendering of a run agrees,
// and printed in the agency's `zone` (when given) whatever this machine's.
std::vector<std::string> ChildEnvironment(std::chrono::system_clock::time_point created,
                                          const std::string& zone) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    if (!zone.empty() && std::string_view(*entry).starts_with("TZ=")) continue;
    environment.emplace_back(*entry);
  }
  if (!zone.empty()) environment.push_back("TZ=" + zone);
  if (!getenv("SOURCE_DATE_EPOCH")) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(created.time_since_epoch()).count();
    environment.push_back("SOURCE_DATE_EPOCH=" + std::to_string(seconds));
  }
  return environment;
}

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Starts `arguments` in a process group of its own, standard output to
// `stdout_fd`, standard error to `stderr_path`, every other descriptor closed.
// A child that writes no document itself (`writes_files` false: a run, whose
// record goes through the pipe to this process) is freed of a file-size
// limit as far as the hard limit allows: the limit is for the documents, and
// the database engine inside the report must never be cut short while it
// grows its own shared files (lock tables), which other programs share.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            int stdout_fd, const fs::path& stderr_path, bool writes_files) {
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  // Kept beside the documents, with their mode.
  const auto mode = static_cast<mode_t>(kKeptFileMode);
  int err_fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (err_fd < 0) return -1;
  if (fchmod(err_fd, mode) != 0) {
    close(err_fd);
    return -1;
  }
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    // A server that is killed takes its children along (asked to stop, as
    // a cancel does): no report outlives it holding the database, and its
    // runs are ended at the next start.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(stdout_fd, 1);
    dup2(err_fd, 2);
    syscall(SYS_close_range, 3U, ~0U, 0U);
    signal(SIGPIPE, SIG_DFL);
    // The server ignores it to see its own writes fail; a child that passes
    // a file-size limit is ended by it, and so seen to have failed.
    signal(SIGXFSZ, SIG_DFL);
    // The server takes its stop signals in a thread of its own; a report
    // must see them.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit file_size{};
    if (!writes_files && getrlimit(RLIMIT_FSIZE, &file_size) == 0) {
      file_size.rlim_cur = file_size.rlim_max;
      setrlimit(RLIMIT_FSIZE, &file_size);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (pid > 0) setpgid(pid, pid);  // no race with the kill below
  close(err_fd);
  return pid;
}

void KillGroup(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

// Asks the child's group to stop (SIGTERM: report-host cancels its query,
// detaches and exits), reading away whatever the child still writes to
// `pipe_fd` (-1: none) so that it never blocks on a full pipe; kills the group
// when the grace is over. The child is always reaped; returns its wait status.
int StopChild(pid_t pid, int pipe_fd) {
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + kStopGrace;
  std::vector<char> discarded(1 << 16);
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    pollfd fd{pipe_fd, POLLIN, 0};
    if (pipe_fd < 0 || poll(&fd, 1, 20) <= 0) {
      if (pipe_fd < 0) usleep(20000);
      continue;
    }
    if (read(pipe_fd, discarded.data(), discarded.size()) <= 0) pipe_fd = -1;
  }
  KillGroup(pid);
  waitpid(pid, &status, 0);
  return status;
}

// Waits for a child to end. A child whose output has closed is most often
// in the middle of exiting (releasing the database engine's memory): the
// wait ends as soon as it has, where a fixed sleep would add up to its
// length to every short run, and to the queue behind it.
class ExitWatch {
 public:
  explicit ExitWatch(pid_t pid) {
#ifdef SYS_pidfd_open
    fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
#endif
  }
  ~ExitWatch() {
    if (fd_ >= 0) close(fd_);
  }
  ExitWatch(const ExitWatch&) = delete;
  ExitWatch& operator=(const ExitWatch&) = delete;

  // Returns when the child has ended or `most` has passed.
  void Wait(std::chrono::milliseconds most) const {
    if (fd_ < 0) {
      usleep(static_cast<useconds_t>(most.count() * 1000));
      return;
    }
    pollfd ended{fd_, POLLIN, 0};
    poll(&ended, 1, static_cast<int>(most.count()));
  }

 private:
  int fd_ = -1;  // -1: no pidfd on this system, and the wait sleeps
};

}  // namespace

Runner::ChildResult Runner::RunChild(Run& run, const std::vector<std::string>& arguments,
                                     const fs::path& err_path, DocumentWriter* record) {
  ChildResult result;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    result.message = "não foi possível iniciar o relatório";
    return result;
  }
  const int out_fd = record ? pipe_fds[1] : open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t pid = Spawn(arguments, ChildEnvironment(run.created_, options_.time_zone), out_fd, err_path,
                    /*writes_files=*/record == nullptr);
  close(pipe_fds[1]);
  if (!record) close(out_fd);
  if (pid < 0) {
    close(pipe_fds[0]);
    result.message = "não foi possível iniciar o relatório";
    return result;
  }
  const ExitWatch exit_watch(pid);
  const auto deadline = Clock::now() + std::chrono::seconds(options_.time_limit_seconds);
  bool timed_out = false, cancelled = false, open_pipe = record != nullptr;
  std::optional<std::string> write_failure;
  std::string pending;
  std::vector<char> buffer(1 << 16);
  int status = 0;
  // The run was claimed a moment ago: the first look at the store for a
  // cancel or to write progress waits as long as the next ones.
  auto next_look = Clock::now() + std::chrono::milliseconds(300);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(run.mutex_);
      cancelled = run.cancel_requested_;
    }
    if (!cancelled && store_ && record && Clock::now() >= next_look) {
      // A cancel may be asked of another instance: it is in the store.
      next_look = Clock::now() + std::chrono::milliseconds(300);
      try {
        // Asked to stop, or ended by another instance that took this one
        // for stopped: either way its child goes.
        auto stored = store_->Find(run.Id());
        result.lost = stored && (stored->state != "running" || stored->owner != Instance());
        cancelled = stored && (stored->cancel_asked || result.lost);
      } catch (const std::exception&) {
      }
      if (cancelled) {
        std::lock_guard<std::mutex> lock(run.mutex_);
        run.cancel_requested_ = true;
      }
      std::optional<Progress> last;
      {
        std::lock_guard<std::mutex> lock(run.mutex_);
        if (!run.events_.empty()) last = run.events_.back();
      }
      if (last) {
        try {
          store_->SetProgress(run.Id(), last->current, last->total);
        } catch (const std::exception&) {
        }
      }
    }
    if (cancelled || write_failure || Clock::now() > deadline) {
      timed_out = !cancelled && !write_failure;
      status = StopChild(pid, open_pipe ? pipe_fds[0] : -1);
      break;
    }
    if (!open_pipe) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      exit_watch.Wait(std::chrono::milliseconds(20));
      continue;
    }
    pollfd fd{pipe_fds[0], POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    ssize_t n = read(pipe_fds[0], buffer.data(), buffer.size());
    if (n <= 0) {
      open_pipe = false;
      continue;
    }
    if (!record->Write(buffer.data(), static_cast<size_t>(n))) {
      write_failure = record->Error();
    } else if (record->Size() > options_.keep.bytes) {
      write_failure = "o documento passou do espaço que o portal guarda (--keep-size)";
    }
    pending.append(buffer.data(), static_cast<size_t>(n));
    ReadTraceLines(run, pending, result.raised);
  }
  close(pipe_fds[0]);
  // Whatever the report started in its group goes with it.
  kill(-pid, SIGKILL);
  result.message = WithoutProgramName(LastLine(err_path));
  if (write_failure) {
    result.end = ChildResult::End::kWriteFailed;
    result.message = *write_failure;
  } else if (cancelled) {
    result.end = ChildResult::End::kCancelled;
  } else if (timed_out) {
    result.end = ChildResult::End::kTimedOut;
  } else if (WIFSIGNALED(status)) {
    result.end = ChildResult::End::kSignalled;
    result.code = WTERMSIG(status);
  } else {
    result.end = ChildResult::End::kExited;
    result.code = WEXITSTATUS(status);
  }
  return result;
}

void Runner::ReadTraceLines(Run& run, std::string& pending, std::optional<std::string>& raised) {
  static const std::string kProgress = R"({"event":"progress",)";
  static const std::string kError = R"({"event":"error",)";
  static const std::string kSection = R"({"event":"section",)";
  static const std::string kPageEnd = R"({"event":"page_end")";
  std::vector<Progress> found;
  long long rows = 0, pages = 0;
  size_t start = 0, end;
  while ((end = pending.find('\n', start)) != std::string::npos) {
    if (pending.compare(start, kSection.size(), kSection) == 0) {
      const size_t row = pending.find(R"("row":)", start);
      if (row != std::string::npos && row < end) ++rows;
    }
    if (pending.compare(start, kPageEnd.size(), kPageEnd) == 0) ++pages;
    const bool progress = pending.compare(start, kProgress.size(), kProgress) == 0;
    const bool error = pending.compare(start, kError.size(), kError) == 0;
    if (progress || error) {
      auto event = nlohmann::json::parse(pending.begin() + static_cast<long>(start),
                                         pending.begin() + static_cast<long>(end), nullptr, false);
      if (event.is_object() && progress) {
        found.push_back({event.value("current", 0LL), event.value("total", 0LL)});
      } else if (event.is_object()) {
        raised = event.value("message", "");
      }
    }
    start = end + 1;
  }
  pending.erase(0, start);
  std::lock_guard<std::mutex> lock(run.mutex_);
  run.rows_ += rows;
  run.pages_ += pages;
  if (found.empty()) return;
  run.events_.insert(run.events_.end(), found.begin(), found.end());
  run.changed_.notify_all();
}

void Runner::ExecuteNoted(Run& run) {
  NoteRunStarted(run.Id(), run.Report(), run.User());
  const auto started = Clock::now();
  Execute(run);
  NoteEnd(run, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
}

void Runner::NoteEnd(const Run& run, long long ms) {
  RunEnd end;
  bool elsewhere = false;
  {
    std::lock_guard<std::mutex> lock(run.mutex_);
    end = {RunStateText(run.state_), run.error_.value_or(""), ms, run.rows_, run.pages_};
    elsewhere = run.ended_elsewhere_;
  }
  // The instance that ended it wrote its audit row: this one only logs it.
  NoteRunEnded(elsewhere ? nullptr : options_.store, run.Id(), run.Report(), run.User(), end);
}

namespace {

// Why a rendering child that exited or was signalled did not end well.
std::string EndText(bool signalled, int code, const std::string& message) {
  if (signalled) return "terminou de forma anormal (" + SignalText(code) + ")";
  return message.empty() ? "terminou com o código " + std::to_string(code) : message;
}

}  // namespace

void Runner::AdoptStoredEnd(const Run& run, RunState* state, std::optional<std::string>* error,
                            std::optional<std::chrono::system_clock::time_point>* ended) {
  try {
    if (auto stored = store_->Find(run.Id())) {
      *state = RunStateFromText(stored->state).value_or(RunState::kFailed);
      *error = stored->error;
      if (stored->ended_ms) *ended = FromMs(*stored->ended_ms);
    }
  } catch (const std::exception&) {
    // The store out of reach: the run ends cancelled here, and the store's
    // end is read back at the next request.
  }
}

void Runner::RecordEnd(const Run& run, RunState* state, std::optional<std::string>* error,
                       std::optional<std::chrono::system_clock::time_point>* ended) {
  if (!store_) return;
  if (!*ended) *ended = std::chrono::system_clock::now();
  store::RunRecord record = run.Record();
  record.owner = Instance();
  record.state = RunStateText(*state);
  record.error = *error;
  record.ended_ms = Ms(**ended);
  if (*state == RunState::kDone) record.documents["jsonl"] = "runs/" + run.Id() + "/output.jsonl";
  try {
    if (!store_->Update(record)) AdoptStoredEnd(run, state, error, ended);
  } catch (const std::exception&) {
    // The store out of reach: written again once the run has ended here.
  }
}

void Runner::Execute(Run& run) {
  const fs::path record_path = run.dir_ / "output.jsonl";
  ChildResult result;
  std::optional<DocumentWriter> record;
  try {
    record.emplace(record_path);
    result = RunChild(run, RunArguments(run), run.dir_ / "run.err", &*record);
  } catch (const std::runtime_error& e) {
    result.message = e.what();
  }
  RunState state = RunState::kFailed;
  std::optional<std::string> error;
  switch (result.end) {
    case ChildResult::End::kExited:
      if (result.code == 0) {
        state = RunState::kDone;
      } else if (result.code == 1 && result.raised) {
        error = *result.raised;
      } else {
        error = result.message.empty() ? "o relatório terminou com o código " +
                                             std::to_string(result.code)
                                       : result.message;
      }
      break;
    case ChildResult::End::kSignalled:
      error = "o relatório terminou de forma anormal (" + SignalText(result.code) + ")";
      break;
    case ChildResult::End::kTimedOut:
      error = "o relatório passou do tempo limite de " + std::to_string(options_.time_limit_seconds) +
              " s e foi encerrado";
      break;
    case ChildResult::End::kCancelled: {
      // Ended because the server stops: interrupted, as after a restart.
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_ && store_) {
        error = store::kInterruptedError;
      } else {
        state = RunState::kCancelled;
      }
      break;
    }
    case ChildResult::End::kNotStarted:
      error = result.message;
      break;
    case ChildResult::End::kWriteFailed:
      error = "não foi possível gravar o documento por inteiro: " + result.message;
      break;
  }
  std::optional<std::chrono::system_clock::time_point> ended;
  if (result.lost) AdoptStoredEnd(run, &state, &error, &ended);
  if (state == RunState::kDone && !record->Commit()) {
    state = RunState::kFailed;
    error = "não foi possível gravar o documento por inteiro: " + record->Error();
  }
  const std::uint64_t bytes = record ? record->Size() : 0;
  record.reset();
  RecordEnd(run, &state, &error, &ended);
  std::lock_guard<std::mutex> lock(run.mutex_);
  run.ended_elsewhere_ = result.lost;
  run.state_ = state;
  run.error_ = error;
  run.ended_ = ended.value_or(std::chrono::system_clock::now());
  if (state == RunState::kDone) {
    if (run.started_) priority_.RunTook(run.report_, Ms(*run.ended_) - Ms(*run.started_));
    run.renderings_["jsonl"] = {Run::Rendering::Status::kKept, "", 500, bytes};
  } else {
    // Nothing of a run that did not end well is served.
    std::error_code ignored;
    fs::remove_all(run.dir_, ignored);
  }
  run.changed_.notify_all();
}

void Runner::Render(Run& run, const std::string& extension) {
  const fs::path output = run.dir_ / ("output." + extension);
  const fs::path partial = DocumentWriter::PartialPath(output);
  const fs::path err_path = run.dir_ / (extension + ".err");
  const auto start = Clock::now();
  ChildResult result = RunChild(run, RenderArguments(run, HostFormats().at(extension), partial),
                                err_path, nullptr);
  std::error_code ignored;
  fs::remove(err_path, ignored);
  std::string error;
  std::uint64_t bytes = 0;
  const bool format_missing = result.end == ChildResult::End::kExited && result.code == 2 &&
                              result.message.find("--format") != std::string::npos;
  if (result.end == ChildResult::End::kExited && result.code == 0) {
    if (CommitPartial(output, &error)) {
      bytes = fs::file_size(output, ignored);
      if (bytes > options_.keep.bytes) {
        fs::remove(output, ignored);
        error = "o documento passou do espaço que o portal guarda (--keep-size)";
      }
    }
  } else {
    fs::remove(partial, ignored);
    switch (result.end) {
      case ChildResult::End::kTimedOut:
        error = "passou do tempo limite de " + std::to_string(options_.time_limit_seconds) + " s";
        break;
      case ChildResult::End::kCancelled:
        error = "o portal está sendo encerrado";
        break;
      case ChildResult::End::kNotStarted:
        error = result.message;
        break;
      default:
        error = EndText(result.end == ChildResult::End::kSignalled, result.code, result.message);
    }
  }
  if (!error.empty() && store_) {
    try {
      store_->Release(run.Id(), extension);  // it may be tried again, here or elsewhere
    } catch (const std::exception&) {
    }
  }
  NoteRendering(run.Id(), run.Report(), extension, error,
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  std::lock_guard<std::mutex> lock(run.mutex_);
  Run::Rendering& rendering = run.renderings_[extension];
  if (error.empty()) {
    priority_.RenderingTook(run.report_, extension,
                            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    rendering = {Run::Rendering::Status::kKept, "", 500, bytes};
  } else {
    rendering = {Run::Rendering::Status::kFailed,
                 "não foi possível gerar o formato '" + extension + "': " + error,
                 format_missing ? 501 : 500, 0};
  }
  run.changed_.notify_all();
}

bool Runner::ClaimRendering(const Run& run, const std::string& extension) {
  std::error_code ec;
  if (fs::exists(run.dir_ / ("output." + extension), ec)) return false;
  try {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (store_->Claim(run.Id(), extension, Instance(), store::NowMs(), leases_->LeaseMs())) {
        leases_->Hold(run.Id(), extension);
        return true;
      }
      auto claim = store_->FindClaim(run.Id(), extension);
      // A claim of an instance that is gone is taken over.
      if (claim && !leases_->Lapsed(*claim)) return false;
      if (claim) {
        const int64_t before = leases_->Alive(claim->owner) ? store::NowMs() : INT64_MAX;
        store_->ReleaseLapsed(run.Id(), extension, before, claim->owner);
      }
    }
  } catch (const std::exception&) {
    // The store out of reach: the rendering is not made now.
  }
  return false;
}

bool Runner::WaitForRendering(const Run& run, const std::string& extension) {
  const fs::path output = run.dir_ / ("output." + extension);
  const auto end = Clock::now() + std::chrono::seconds(options_.time_limit_seconds);
  for (int look = 0; Clock::now() < end; ++look) {
    std::error_code ec;
    if (fs::exists(output, ec)) return true;
    try {
      auto claim = store_->FindClaim(run.Id(), extension);
      if (!claim) return fs::exists(output, ec);
      // Its maker stopped: the rendering is for another to make.
      if (claim->lease_until_ms < store::NowMs() || (look % 10 == 9 && leases_->Lapsed(*claim))) {
        return fs::exists(output, ec);
      }
    } catch (const std::exception&) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::shared_ptr<DocumentFile> Runner::Document(const std::shared_ptr<Run>& run,
                                               const std::string& extension) {
  if (HostFormats().count(extension) == 0) {
    throw RenderError{404, "formato desconhecido: " + extension};
  }
  EnforceKeepLimits();
  std::unique_lock<std::mutex> lock(run->mutex_);
  if (run->state_ != RunState::kDone) throw RenderError{409, "a execução não terminou com sucesso"};
  const RenderError gone{410, "os documentos desta execução não são mais guardados"};
  if (run->documents_gone_) throw gone;
  Run::Rendering& rendering = run->renderings_[extension];
  using Status = Run::Rendering::Status;
  if (store_ && (rendering.status == Status::kNone || rendering.status == Status::kFailed)) {
    // Made once across every instance: by the one that claims it.
    const fs::path output = run->dir_ / ("output." + extension);
    lock.unlock();
    bool mine = ClaimRendering(*run, extension);
    const bool made = !mine && WaitForRendering(*run, extension);
    if (!mine && !made) mine = ClaimRendering(*run, extension);  // its maker stopped
    lock.lock();
    if (made) {
      std::error_code ec;
      rendering = {Status::kKept, "", 500, fs::file_size(output, ec)};
    } else if (!mine && rendering.status != Status::kKept) {
      throw RenderError{500, "não foi possível gerar o formato '" + extension +
                                 "': a outra instância do portal que o fazia não terminou"};
    }
  }
  if (rendering.status == Status::kNone || rendering.status == Status::kFailed) {
    rendering.status = Status::kQueued;
    lock.unlock();
    Enqueue({run, extension, priority_.RenderingKey(run->Report(), extension, store::NowMs())});
    lock.lock();
  }
  run->changed_.wait(lock, [&] {
    return run->documents_gone_ || rendering.status == Status::kKept ||
           rendering.status == Status::kFailed;
  });
  if (run->documents_gone_) throw gone;
  if (rendering.status == Status::kFailed) {
    throw RenderError{rendering.error_status, rendering.error};
  }
  auto file = DocumentFile::Open(run->dir_ / ("output." + extension));
  if (!file) throw gone;
  return file;
}

}  // namespace reportserver
