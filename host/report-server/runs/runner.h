// Runs of reports, each in its own report-host process, at most `jobs` at a
// time; the rest wait in a queue. A run's progress comes from the report's
// own progress calls in the jsonl trace the child writes to a pipe. A run
// that is cancelled, passes the time limit, or whose child dies of a signal
// ends with the child's whole process group killed and reaped: no child and
// so no database attachment outlives its run.
//
// The jsonl trace is the run's record, written once. Every other format is
// rendered from that record by report-host --render (no database), once per
// run and format, on first request, queued with the runs under the same
// `jobs` limit, and kept: a document never changes once made.
//
// Nothing is done unless it was written whole: a record or rendering that
// could not be (a full disk, a write error, a child killed or failing) ends
// as failed with the reason, and what was written of it goes.
//
// With a store, every run is recorded there (who asked, parameters, state,
// times, error, the documents' places) and its documents live under
// `documents_dir`/runs/ID, so that runs and documents outlive the process:
// a run this process does not hold is read back from the store. At start,
// runs left queued or running by a server instance that is gone end failed
// as interrupted by a restart when no other instance is alive; with others
// alive, only its running runs end (the queued ones wait for any instance).
// While running, the instance renews the leases of what it holds, and ends
// the runs of any instance whose lease lapsed (run_leases.h); a run this
// instance held that another ended meanwhile is stopped here and keeps the
// other's end. Without a store the runs live in memory
// and their documents in this process's work folder. Either way the oldest
// documents go first when they pass the keep limits.
//
// Where it is written: the queue and its workers in runner.cc, what goes
// through the shared store in runner_store.cc, the report-host children in
// runner_child.cc (supervised by hosting/child_process.h), the documents and
// keep limits in runner_documents.cc; a run itself in run.h, the queue's
// order in run_queue.h, the trace's reading in run_trace.h. Locks: the
// runner's own (its queue and the runs it holds) is taken before a run's,
// never while a run's is held.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/hosting/form.h"
#include "host/hosting/mutex.h"
#include "host/report-server/runs/document_file.h"
#include "host/report-server/runs/keep_limits.h"
#include "host/report-server/runs/run.h"
#include "host/report-server/runs/run_leases.h"
#include "host/report-server/runs/run_priority.h"
#include "host/report-server/runs/run_queue.h"
#include "host/report-server/runs/run_state.h"
#include "host/report-server/runs/work_folder.h"
#include "host/report-server/store/runs.h"

namespace reportserver {

struct RunnerOptions {
  std::filesystem::path host_program;  // report-host
  std::filesystem::path plugin_dir;
  std::string database;                // empty: report-host's default
  std::string credentials_file;        // empty: ISC_USER / ISC_PASSWORD
  int jobs = 2;
  int time_limit_seconds = 600;
  std::filesystem::path documents_dir;  // where this server's work folder goes
  KeepLimits keep;
  store::Store* store = nullptr;  // where runs are recorded; none: memory only
  LeaseTimes leases;              // with a store
  // The zone the runs' documents print their times in (their processes'
  // TZ); empty: this process's own.
  std::string time_zone;
};

class Runner {
 public:
  // Raises std::runtime_error when its work folder cannot be made.
  explicit Runner(RunnerOptions options);
  // Cancels every run, kills and reaps every child, removes its folder.
  ~Runner();

  // Queues a run, under `id` when given (else a new one). The oldest
  // finished runs beyond kKeptRuns are forgotten.
  std::shared_ptr<Run> Submit(const std::string& report, std::vector<hosting::Edit> params,
                              const std::string& user = "", const std::string& office = "",
                              const std::string& id = "", RunLabels labels = {}) EXCLUDES(mutex_);
  // The runs waiting to start: the person's and everyone's (with a store,
  // on every instance sharing it).
  store::QueuedCount Queued(const std::string& user) EXCLUDES(mutex_);
  static constexpr size_t kKeptRuns = 500;
  // The run, held here or read back from the store; null when unknown.
  std::shared_ptr<Run> Find(const std::string& id) EXCLUDES(mutex_);
  // The same for a run the store has just listed: its record is not read again.
  std::shared_ptr<Run> Find(const store::RunRecord& record) EXCLUDES(mutex_);
  // The run's state object with, while it waits, its place in the queue
  // ("position", 1 = next): among the runs every instance sharing the store
  // has queued, or, without a store, this process's queue.
  nlohmann::json StateOf(const Run& run) EXCLUDES(mutex_);
  // A queued run ends at once; a running one when its child is gone.
  void Cancel(Run& run) EXCLUDES(mutex_);
  // A done run's document in `extension` (html, pdf, txt, jsonl, xlsx, csv),
  // open for reading; rendered first (waiting for a free job) when not kept
  // yet. Raises Refusal: kNotFound unknown format, kConflict run not done,
  // kGone documents no longer kept, kFailed the rendering failed, kNotBuilt
  // report-host cannot render that format here (its module is missing).
  std::shared_ptr<DocumentFile> Document(const std::shared_ptr<Run>& run,
                                         const std::string& extension) EXCLUDES(mutex_);

  // The folder this process keeps its documents in.
  const std::filesystem::path& WorkPath() const { return folder_.Path(); }

 private:
  struct ChildResult;

  // How long a child asked to stop has to unwind and leave the database
  // before its group is killed. A child killed inside the database engine
  // can leave the engine's shared locks held, freezing every other user of
  // the engine.
  static constexpr std::chrono::seconds kStopGrace{10};

  // The queue and the workers (runner.cc).
  void Work() EXCLUDES(mutex_);
  // The next job for a worker, or nothing (then `stop` says whether the
  // runner stops).
  std::optional<Job> NextJob(bool* stop) EXCLUDES(mutex_);
  // Whether this instance may run the job it took from its own queue: with
  // a store, the store decides who runs it.
  bool ClaimQueuedHere(const Job& job) EXCLUDES(mutex_);
  void RunJob(const Job& job) EXCLUDES(mutex_);
  // Queues a job, waking a worker.
  void Enqueue(Job job) EXCLUDES(mutex_);
  // The run's place in the queue, or nothing when it does not wait.
  std::optional<int64_t> QueuePosition(const Run& run) EXCLUDES(mutex_);
  // The run held here when it needs nothing from the store; otherwise the
  // one held (if any) to weigh against the store's record, and false.
  bool HeldSettled(const std::string& id, std::shared_ptr<Run>* held) EXCLUDES(mutex_);
  // The run from the store's `record`, given the one held here (or null).
  std::shared_ptr<Run> FromRecord(std::shared_ptr<Run> held, const store::RunRecord& record)
      EXCLUDES(mutex_);
  std::filesystem::path RunDir(const std::string& id) const;

  // The store shared with other instances (runner_store.cc).
  // One log line for a store operation that failed, and what it was doing.
  static void LogStoreError(const char* doing, const std::string& id, const std::exception& error);
  // Runs this instance ended for instances that stopped (or for the service
  // that restarted) get their end noted as a run of its own does: the log
  // line, the metrics and the "run-end" audit row.
  void NoteEndedElsewhere(const std::vector<std::string>& ids);
  // The run's state (and, when done, its documents) written to the store;
  // when the store refuses it (another instance ended the run meanwhile),
  // the run takes the store's state and what it made here goes.
  void Persist(Run& run);
  // Persist, for a worker: the store out of reach is logged, and the next
  // change of state writes it again.
  void PersistOrLog(Run& run);
  // This instance's name in the store: its work folder's.
  std::string Instance() const;
  // Whether this instance now holds the run's claim in the store.
  bool ClaimRun(const std::string& id);
  // A run queued in the store (by any instance) with a key below `below`
  // that this one claimed.
  std::optional<Job> ClaimStoredRun(std::optional<int64_t> below) EXCLUDES(mutex_);
  // Cancels a run this instance does not run, through the store.
  void CancelStored(Run& run);
  // Whether this instance is to make the rendering (it claimed it); false
  // when it is made, or being made, by another.
  bool ClaimRendering(const Run& run, const std::string& extension);
  // Waits for another instance's rendering; whether it was made.
  bool WaitForRendering(const Run& run, const std::string& extension);
  // The run's end written to the store before the run shows it here, so
  // that another instance asked at that moment answers the same; when the
  // store keeps another instance's end, that end is taken.
  void RecordEnd(const Run& run, RunState* state, std::optional<std::string>* error,
                 std::optional<std::chrono::system_clock::time_point>* ended);
  // The end another instance gave a run this one was running: it stands.
  void AdoptStoredEnd(const Run& run, RunState* state, std::optional<std::string>* error,
                      std::optional<std::chrono::system_clock::time_point>* ended);
  // While a run's child works: a cancel asked of any instance, or the run
  // ended by another, stops it; its progress is written to the store.
  void LookAtStore(Run& run, bool* lost);

  // Runs and renderings in report-host processes (runner_child.cc).
  // Execute, with the run's start and end told to the log, the metrics and
  // the audit (NoteEnd; `ms` from its start).
  void ExecuteNoted(Run& run) EXCLUDES(mutex_);
  void Execute(Run& run) EXCLUDES(mutex_);
  void NoteEnd(const Run& run, long long ms);
  void Render(Run& run, const std::string& extension);
  // Runs report-host to its end (or its kill), writing its standard output
  // to `record` and reading progress and error events from it when given.
  ChildResult RunChild(Run& run, const std::vector<std::string>& arguments,
                       const std::filesystem::path& err_path, DocumentWriter* record);
  // report-host's command line for the run, or for rendering its record in
  // `format` to `output`.
  std::vector<std::string> RunArguments(const Run& run) const;
  std::vector<std::string> RenderArguments(const Run& run, const std::string& format,
                                           const std::filesystem::path& output) const;

  // Documents and the keep limits (runner_documents.cc).
  // The documents' extensions, each with report-host's name of its format.
  static const std::map<std::string, std::string>& HostFormats();
  // Forgets the oldest finished runs beyond kKeptRuns.
  void ForgetOldRuns() REQUIRES(mutex_);
  // Measures the documents against the keep limits when `keep_pace_` says
  // a look is due, counting `written` bytes just kept.
  void EnforceKeepLimits(std::uint64_t written = 0) EXCLUDES(mutex_);
  void EnforceStoredKeepLimits() EXCLUDES(mutex_);

  RunnerOptions options_;
  KeepCheckPace keep_pace_;
  WorkFolder folder_;
  std::optional<store::RunStore> store_;
  std::optional<RunLeases> leases_;
  // Taken before any run's own lock, never while one is held.
  mutable hosting::Mutex mutex_ ACQUIRED_BEFORE(Run::mutex_);
  hosting::CondVar queued_;
  RunQueue queue_ GUARDED_BY(mutex_);
  RunPriority priority_;
  std::map<std::string, std::shared_ptr<Run>> runs_ GUARDED_BY(mutex_);
  std::deque<std::string> order_ GUARDED_BY(mutex_);  // run ids, oldest first
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::vector<std::thread> workers_;
};

}  // namespace reportserver
