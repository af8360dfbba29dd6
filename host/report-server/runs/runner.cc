// The runner's queue and workers: runs submitted, found, cancelled, and
// taken by the workers in the order of their keys.
#include "host/report-server/runs/runner.h"

#include <algorithm>

#include "host/report-server/auth/secret.h"
#include "host/report-server/ops/log.h"
#include "host/report-server/runs/run_events.h"
#include "host/report-server/store/times.h"

namespace fs = std::filesystem;

namespace reportserver {

namespace {

int64_t Ms(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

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

Runner::~Runner() {
  {
    hosting::MutexLock lock(&mutex_);
    stopping_ = true;
    for (auto& [id, run] : runs_) run->AskToStop();
  }
  queued_.SignalAll();
  for (std::thread& worker : workers_) worker.join();
  leases_.reset();
  std::deque<Job> left;
  {
    hosting::MutexLock lock(&mutex_);
    left = queue_.TakeAll();
  }
  // Renderings still queued are never made: whoever waits for one is told.
  for (Job& job : left) {
    if (job.extension.empty()) continue;
    job.run->AbandonRendering(job.extension, "o portal está sendo encerrado");
  }
}

fs::path Runner::RunDir(const std::string& id) const {
  return store_ ? DocumentsRoot(options_) / "runs" / id : folder_.Path() / id;
}

std::shared_ptr<Run> Runner::Submit(const std::string& report,
                                    std::vector<hosting::Edit> params, const std::string& user,
                                    const std::string& office, const std::string& id,
                                    RunLabels labels) {
  RunFacts facts;
  facts.id = id.empty() ? auth::RandomSecret(8) : id;
  facts.report = report;
  facts.params = std::move(params);
  facts.user = user;
  facts.office = office;
  if (labels.title.empty()) labels.title = report;
  facts.labels = std::move(labels);
  facts.dir = RunDir(facts.id);
  facts.take_key = priority_.RunKey(report, Ms(facts.created));
  auto run = std::make_shared<Run>(std::move(facts));
  MakeKeptFolder(run->Dir());
  if (store_) {
    store::RunRecord record = run->Record();
    record.owner = Instance();
    store_->Record(record);
  }
  {
    hosting::MutexLock lock(&mutex_);
    runs_[run->Id()] = run;
    order_.push_back(run->Id());
    ForgetOldRuns();
  }
  NoteRunQueued(run->Id(), report, user);
  Enqueue({run, "", run->TakeKey()});
  return run;
}

store::QueuedCount Runner::Queued(const std::string& user) {
  if (store_) return store_->CountQueued(user);
  store::QueuedCount count;
  hosting::MutexLock lock(&mutex_);
  for (const auto& [id, run] : runs_) {
    if (run->Current() != RunState::kQueued) continue;
    ++count.all;
    if (run->User() == user) ++count.person;
  }
  return count;
}

void Runner::Enqueue(Job job) {
  {
    hosting::MutexLock lock(&mutex_);
    queue_.Push(std::move(job));
  }
  queued_.Signal();
}

bool Runner::HeldSettled(const std::string& id, std::shared_ptr<Run>* held) {
  {
    hosting::MutexLock lock(&mutex_);
    auto it = runs_.find(id);
    if (it != runs_.end()) *held = it->second;
  }
  if (!*held) return !store_;
  // Queued here, it may have been claimed by another instance meanwhile.
  return !store_ || (*held)->Current() != RunState::kQueued;
}

std::shared_ptr<Run> Runner::FromRecord(std::shared_ptr<Run> held, const store::RunRecord& record) {
  if (held && record.state == "queued") return held;
  auto run = Run::FromRecord(record, RunDir(record.id));
  // A finished run is kept here from now on; one still going elsewhere is
  // read again at each request.
  if (run->Finished()) {
    hosting::MutexLock lock(&mutex_);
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

void Runner::Cancel(Run& run) {
  if (store_) {
    bool here = false, queued_here = false;
    {
      hosting::MutexLock lock(&mutex_);
      auto held = runs_.find(run.Id());
      here = held != runs_.end() && held->second.get() == &run;
      queued_here = queue_.Holds(run);
    }
    // A run queued here is this instance's to cancel only once it claims it.
    if (queued_here && !ClaimRun(run.Id())) here = false;
    if (!here) return CancelStored(run);
  }
  bool was_queued = false;
  {
    hosting::MutexLock lock(&mutex_);
    was_queued = queue_.Remove(run);
    if (was_queued) run.CancelQueued();
  }
  if (was_queued) {
    Persist(run);
    return NoteEnd(run, 0);
  }
  // The worker sees the request within its polling interval and reaps the
  // child; the answer carries the final state.
  run.StopRunning(kStopGrace + std::chrono::seconds(2));
}

std::optional<int64_t> Runner::QueuePosition(const Run& run) {
  if (run.Current() != RunState::kQueued) return std::nullopt;
  if (store_) {
    try {
      return store_->QueuePosition(run.Id());
    } catch (const std::exception& e) {
      // The place is shown only while known: the state answers without it.
      LogEvent("store-unreachable", {{"doing", "queue-position"}, {"run", run.Id()}, {"error", e.what()}});
      return std::nullopt;
    }
  }
  hosting::MutexLock lock(&mutex_);
  return queue_.Position(run);
}

nlohmann::json Runner::StateOf(const Run& run) {
  nlohmann::json state = run.State();
  if (auto place = QueuePosition(run)) state["position"] = *place;
  return state;
}

std::optional<Job> Runner::NextJob(bool* stop) {
  std::optional<int64_t> rendering_key;  // of the next rendering queued here
  {
    hosting::MutexLock lock(&mutex_);
    // With a store, an idle worker looks for runs queued by any instance.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!stopping_ && queue_.Empty() && queued_.WaitUntil(mutex_, deadline)) {
    }
    *stop = stopping_;
    if (stopping_) return std::nullopt;
    if (!store_) return queue_.Take(false);
    rendering_key = queue_.NextRenderingKey();
  }
  // Runs are taken in the store's order, whoever queued them; a rendering
  // queued here goes first when its key is smaller.
  if (auto stored = ClaimStoredRun(rendering_key)) return stored;
  std::optional<Job> job;
  {
    hosting::MutexLock lock(&mutex_);
    job = queue_.Take(false);
  }
  if (job && job->extension.empty() && !ClaimQueuedHere(*job)) return std::nullopt;
  return job;
}

void Runner::Work() {
  for (;;) {
    bool stop = false;
    std::optional<Job> job = NextJob(&stop);
    if (stop) return;
    if (job) RunJob(*job);
  }
}

void Runner::RunJob(const Job& job) {
  if (job.extension.empty()) {
    job.run->Start();
    // No write here: with a store, the claim has marked it running there.
    ExecuteNoted(*job.run);
  } else {
    job.run->MakingRendering(job.extension);
    Render(*job.run, job.extension);
  }
  PersistOrLog(*job.run);
  if (leases_) leases_->Drop(job.run->Id(), job.extension.empty() ? "run" : job.extension);
  EnforceKeepLimits(job.run->KeptSize(job.extension.empty() ? "jsonl" : job.extension).value_or(0));
}

}  // namespace reportserver
