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
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/hosting/form.h"
#include "host/report-server/runs/document_file.h"
#include "host/report-server/runs/keep_limits.h"
#include "host/report-server/runs/run_leases.h"
#include "host/report-server/runs/run_priority.h"
#include "host/report-server/runs/run_state.h"
#include "host/report-server/store/runs.h"
#include "host/report-server/runs/work_folder.h"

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

// What a person reads of a run, fixed when it is queued (run_labels.h):
// the report's title and each parameter as [{"caption", "text"}, ...].
struct RunLabels {
  std::string title;
  nlohmann::json shown = nlohmann::json::array();
};

struct Progress {
  long long current = 0;
  long long total = 0;
};

class Run {
 public:
  Run(std::string id, std::string report, std::vector<hosting::Edit> params,
      std::string user = "", std::string office = "")
      : id_(std::move(id)), report_(std::move(report)), params_(std::move(params)),
        user_(std::move(user)), office_(std::move(office)) {}

  const std::string& Id() const { return id_; }
  const std::string& Report() const { return report_; }
  const std::vector<hosting::Edit>& Params() const { return params_; }
  const std::string& User() const { return user_; }
  const std::string& Office() const { return office_; }
  const RunLabels& Labels() const { return labels_; }

  // {"id", "report", "title", "user", "params", "shown", "state", "progress": {"current",
  // "total"}, "error", "created", "started", "ended", "position"}; the
  // position (its place in the queue) is null here: Runner::StateOf fills it.
  nlohmann::json State() const;
  // What the store keeps of it.
  store::RunRecord Record() const;
  // {"EXT": bytes} of the documents made and still kept.
  nlohmann::json DocumentSizes() const;
  bool Finished() const;
  // Waits until there are more than `seen` progress events or the run has
  // finished, at most `wait`; returns the events after `seen`.
  std::vector<Progress> NextEvents(size_t seen, bool* finished,
                                   std::chrono::milliseconds wait) const;

 private:
  friend class Runner;

  // One format of the run's documents.
  struct Rendering {
    enum class Status { kNone, kQueued, kMaking, kKept, kFailed };
    Status status = Status::kNone;
    std::string error;        // why the last attempt failed
    int error_status = 500;   // what a download answers for it
    std::uint64_t bytes = 0;  // when kept
  };
  bool RenderingBusy() const;  // with mutex_ held
  std::uint64_t KeptBytes() const;  // with mutex_ held

  const std::string id_;
  const std::string report_;
  const std::vector<hosting::Edit> params_;
  const std::string user_;
  const std::string office_;
  RunLabels labels_;  // set before the run is shared
  std::chrono::system_clock::time_point created_ = std::chrono::system_clock::now();
  std::optional<std::chrono::system_clock::time_point> started_;
  int64_t take_key_ = 0;  // its place in the order runs are taken

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  RunState state_ = RunState::kQueued;
  std::optional<std::string> error_;
  std::vector<Progress> events_;
  long long rows_ = 0, pages_ = 0;  // detail rows and pages its report printed
  bool cancel_requested_ = false;
  bool ended_elsewhere_ = false;  // another instance ended it, and noted its end
  std::filesystem::path dir_;
  std::optional<std::chrono::system_clock::time_point> ended_;
  std::map<std::string, Rendering> renderings_;  // by extension; the record is "jsonl"
  bool documents_gone_ = false;
};

// Why a document cannot be served.
struct RenderError {
  int status;  // HTTP status to answer with
  std::string message;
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
                              const std::string& id = "", RunLabels labels = {});
  // The runs waiting to start: the person's and everyone's (with a store,
  // on every instance sharing it).
  store::QueuedCount Queued(const std::string& user);
  static constexpr size_t kKeptRuns = 500;
  // The run, held here or read back from the store; null when unknown.
  std::shared_ptr<Run> Find(const std::string& id);
  // The same for a run the store has just listed: its record is not read again.
  std::shared_ptr<Run> Find(const store::RunRecord& record);
  // The run's state object with, while it waits, its place in the queue
  // ("position", 1 = next): among the runs every instance sharing the store
  // has queued, or, without a store, this process's queue.
  nlohmann::json StateOf(const Run& run);
  // A queued run ends at once; a running one when its child is gone.
  void Cancel(Run& run);
  // A done run's document in `extension` (html, pdf, txt, jsonl, xlsx, csv),
  // open for reading; rendered first (waiting for a free job) when not kept
  // yet. Raises RenderError: 404 unknown format, 409 run not done, 410
  // documents no longer kept, 500 the rendering failed, 501 report-host
  // cannot render that format here (its module is missing).
  std::shared_ptr<DocumentFile> Document(const std::shared_ptr<Run>& run,
                                         const std::string& extension);

  // The folder this process keeps its documents in.
  const std::filesystem::path& WorkPath() const { return folder_.Path(); }

 private:
  struct Job {
    std::shared_ptr<Run> run;
    std::string extension;  // empty: the run itself
    int64_t key = 0;        // jobs are taken smallest key first
  };
  struct ChildResult;
  void Work();
  // Runs this instance ended for instances that stopped (or for the service
  // that restarted) get their end noted as a run of its own does: the log
  // line, the metrics and the "run-end" audit row.
  void NoteEndedElsewhere(const std::vector<std::string>& ids);
  void ForgetOldRuns();  // with mutex_ held
  // The run's state (and, when done, its documents) written to the store;
  // when the store refuses it (another instance ended the run meanwhile),
  // the run takes the store's state and what it made here goes.
  void Persist(Run& run);
  void PersistQuietly(Run& run);
  // The run's state and times as the store has them.
  void Refresh(Run& run, const store::RunRecord& record);
  std::shared_ptr<Run> Load(const store::RunRecord& record) const;
  // The run held here when it needs nothing from the store; otherwise the
  // one held (if any) to weigh against the store's record, and false.
  bool HeldSettled(const std::string& id, std::shared_ptr<Run>* held);
  // The run from the store's `record`, given the one held here (or null).
  std::shared_ptr<Run> FromRecord(std::shared_ptr<Run> held, const store::RunRecord& record);
  std::filesystem::path RunDir(const std::string& id) const;
  void EnforceStoredKeepLimits();
  // This instance's name in the store: its work folder's.
  std::string Instance() const;
  // The run's place in the queue, or nothing when it does not wait.
  std::optional<int64_t> QueuePosition(const Run& run);
  // A run queued in the store (by any instance) with a key below `below`
  // that this one claimed.
  std::optional<Job> ClaimStoredRun(std::optional<int64_t> below);
  // The next job in queue_ (with mutex_ held): the one of smallest key,
  // or, with `renderings_only`, the rendering of smallest key.
  std::deque<Job>::iterator NextJob(bool renderings_only);
  // Queues a job, waking a worker.
  void Enqueue(Job job);
  // Cancels a run this instance does not run, through the store.
  void CancelStored(Run& run);
  // Whether this instance is to make the rendering (it claimed it); false
  // when it is made, or being made, by another.
  bool ClaimRendering(const Run& run, const std::string& extension);
  // Waits for another instance's rendering; whether it was made.
  bool WaitForRendering(const Run& run, const std::string& extension);
  // Measures the documents against the keep limits when `keep_pace_` says
  // a look is due, counting `written` bytes just kept.
  void EnforceKeepLimits(std::uint64_t written = 0);
  void Execute(Run& run);
  // The run's end written to the store before the run shows it here, so
  // that another instance asked at that moment answers the same; when the
  // store keeps another instance's end, that end is taken.
  void RecordEnd(const Run& run, RunState* state, std::optional<std::string>* error,
                 std::optional<std::chrono::system_clock::time_point>* ended);
  // The end another instance gave a run this one was running: it stands.
  void AdoptStoredEnd(const Run& run, RunState* state, std::optional<std::string>* error,
                      std::optional<std::chrono::system_clock::time_point>* ended);
  void Render(Run& run, const std::string& extension);
  // Runs report-host to its end (or its kill), writing its standard output
  // to `record` and reading progress and error events from it when given.
  ChildResult RunChild(Run& run, const std::vector<std::string>& arguments,
                       const std::filesystem::path& err_path, DocumentWriter* record);
  void ReadTraceLines(Run& run, std::string& pending, std::optional<std::string>& raised);
  // Execute, with the run's start and end told to the log, the metrics and
  // the audit (NoteEnd; `ms` from its start).
  void ExecuteNoted(Run& run);
  void NoteEnd(const Run& run, long long ms);
  // report-host's command line for the run, or for rendering its record in
  // `format` to `output`.
  std::vector<std::string> RunArguments(const Run& run) const;
  std::vector<std::string> RenderArguments(const Run& run, const std::string& format,
                                           const std::filesystem::path& output) const;

  RunnerOptions options_;
  KeepCheckPace keep_pace_;
  WorkFolder folder_;
  std::optional<store::RunStore> store_;
  std::optional<RunLeases> leases_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Job> queue_;  // in the order queued; taken by key
  RunPriority priority_;
  std::map<std::string, std::shared_ptr<Run>> runs_;
  std::deque<std::string> order_;  // run ids, oldest first
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace reportserver
