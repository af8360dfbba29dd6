// The runner and the store that instances share: runs and renderings are
// claimed there, so that each is made once by one instance; a run's state
// is written there at every change; a cancel reaches the instance that runs
// the run through it. The store out of reach never stops a run: each place
// below says what waits for it, and the log says that it happened.
#include <thread>

#include "host/report-server/ops/log.h"
#include "host/report-server/runs/run_events.h"
#include "host/report-server/runs/runner.h"
#include "host/report-server/store/times.h"

namespace reportserver {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::system_clock::time_point FromMs(int64_t ms) {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

int64_t Ms(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

}  // namespace

void Runner::LogStoreError(const char* doing, const std::string& id, const std::exception& error) {
  LogEvent("run-store-error", {{"doing", doing}, {"run", id}, {"error", error.what()}});
}

std::string Runner::Instance() const { return folder_.Path().filename().string(); }

void Runner::NoteEndedElsewhere(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    const auto run = store_->Find(id);
    if (!run) continue;
    const long long ms = run->started_ms && run->ended_ms ? *run->ended_ms - *run->started_ms : 0;
    NoteRunEnded(options_.store, id, run->report, run->user, {run->state, run->error.value_or(""), ms, 0, 0});
  }
}

void Runner::Persist(Run& run) {
  if (!store_) return;
  store::RunRecord record = run.Record();
  record.owner = Instance();
  if (store_->Update(record)) return;
  auto stored = store_->Find(run.Id());
  if (!stored) return;
  run.TakeStored(*stored);
  run.DropUnlessDone();
}

void Runner::PersistOrLog(Run& run) {
  try {
    Persist(run);
  } catch (const std::exception& e) {
    // The store out of reach does not stop the run; the next change of
    // state writes it again.
    LogStoreError("persist", run.Id(), e);
  }
}

bool Runner::ClaimRun(const std::string& id) {
  try {
    return store_->Claim(id, "", Instance(), store::NowMs(), leases_->LeaseMs());
  } catch (const std::exception& e) {
    // Not claimed: the run waits in the store for whichever instance
    // reaches it next, this one included.
    LogStoreError("claim", id, e);
    return false;
  }
}

bool Runner::ClaimQueuedHere(const Job& job) {
  if (ClaimRun(job.run->Id())) {
    leases_->Hold(job.run->Id(), "run");
    return true;
  }
  // Another worker here may have just claimed it from the store: only a
  // run another instance holds is read back from the store from now on.
  std::string owner;
  try {
    owner = store_->ClaimOwner(job.run->Id(), "run");
  } catch (const std::exception& e) {
    // Its owner unknown, it is read back from the store like any other's.
    LogStoreError("claim-owner", job.run->Id(), e);
  }
  if (owner == Instance()) return false;
  hosting::MutexLock lock(&mutex_);
  if (job.run->Current() == RunState::kQueued) runs_.erase(job.run->Id());
  return false;
}

std::optional<Job> Runner::ClaimStoredRun(std::optional<int64_t> below) {
  std::vector<store::RunRecord> queued;
  try {
    queued = store_->Queued(8);
  } catch (const std::exception& e) {
    // The worker looks again at its next turn.
    LogStoreError("queued", "", e);
    return std::nullopt;
  }
  for (const store::RunRecord& record : queued) {
    if (below && record.take_key >= *below) break;
    if (!ClaimRun(record.id)) continue;
    leases_->Hold(record.id, "run");
    auto run = Run::FromRecord(record, RunDir(record.id));
    {
      hosting::MutexLock lock(&mutex_);
      // Submitted here and still in the local queue: that job goes.
      auto it = runs_.find(record.id);
      if (it != runs_.end()) {
        run = it->second;
        queue_.Remove(*run);
      } else {
        runs_[record.id] = run;
        order_.push_back(record.id);
      }
    }
    return Job{run, "", record.take_key};
  }
  return std::nullopt;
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
    if (auto now = store_->Find(run.Id())) run.TakeStored(*now);
  } catch (const std::exception& e) {
    // The store out of reach: the run's state answers as it stands.
    LogStoreError("cancel", run.Id(), e);
  }
}

bool Runner::ClaimRendering(const Run& run, const std::string& extension) {
  std::error_code ec;
  if (std::filesystem::exists(run.Dir() / ("output." + extension), ec)) return false;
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
  } catch (const std::exception& e) {
    // The store out of reach: the rendering is not made now.
    LogStoreError("claim-rendering", run.Id(), e);
  }
  return false;
}

bool Runner::WaitForRendering(const Run& run, const std::string& extension) {
  const std::filesystem::path output = run.Dir() / ("output." + extension);
  const auto end = Clock::now() + std::chrono::seconds(options_.time_limit_seconds);
  for (int look = 0; Clock::now() < end; ++look) {
    std::error_code ec;
    if (std::filesystem::exists(output, ec)) return true;
    try {
      auto claim = store_->FindClaim(run.Id(), extension);
      if (!claim) return std::filesystem::exists(output, ec);
      // Its maker stopped: the rendering is for another to make.
      if (claim->lease_until_ms < store::NowMs() || (look % 10 == 9 && leases_->Lapsed(*claim))) {
        return std::filesystem::exists(output, ec);
      }
    } catch (const std::exception& e) {
      // The store out of reach: this instance tries to make it itself.
      LogStoreError("wait-rendering", run.Id(), e);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void Runner::AdoptStoredEnd(const Run& run, RunState* state, std::optional<std::string>* error,
                            std::optional<std::chrono::system_clock::time_point>* ended) {
  try {
    if (auto stored = store_->Find(run.Id())) {
      *state = RunStateFromText(stored->state).value_or(RunState::kFailed);
      *error = stored->error;
      if (stored->ended_ms) *ended = FromMs(*stored->ended_ms);
    }
  } catch (const std::exception& e) {
    // The store out of reach: the run ends here as it stands, and the
    // store's end is read back at the next request.
    LogStoreError("adopt-end", run.Id(), e);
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
  } catch (const std::exception& e) {
    // The store out of reach: written again once the run has ended here.
    LogStoreError("record-end", run.Id(), e);
  }
}

void Runner::LookAtStore(Run& run, bool* lost) {
  bool stop = false;
  try {
    // Asked to stop, or ended by another instance that took this one for
    // stopped: either way its child goes.
    auto stored = store_->Find(run.Id());
    *lost = stored && (stored->state != "running" || stored->owner != Instance());
    stop = stored && (stored->cancel_asked || *lost);
  } catch (const std::exception& e) {
    // The store out of reach: the run goes on, and the next look asks again.
    LogStoreError("look", run.Id(), e);
  }
  if (stop) run.AskToStop();
  const std::optional<Progress> last = run.LastProgress();
  if (!last) return;
  try {
    store_->SetProgress(run.Id(), last->current, last->total);
  } catch (const std::exception& e) {
    // Its progress is written again at the next look.
    LogStoreError("progress", run.Id(), e);
  }
}

}  // namespace reportserver
